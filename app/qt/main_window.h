// The program's one window on Linux, as app/window_description.h describes it, drawn with Qt
// widgets: the text box, the voice list, "合成", and the MP3 address box with "播放" and "复制".
// Its outer size is the description's, frame included, and it opens centred; the user can move
// and minimise it but not resize or maximise it. Each control carries its name ("编辑框1",
// "组合框1", "按钮1", ...) as its object name.
//
// For screen readers it is a frame named by its caption; each edit box is named by its label (the
// label's buddy), the voice list by an unseen label of its own. Tab goes through the controls in
// the description's order and leaves the text box too (Ctrl+Tab types a tab there). When 合成 is
// given back after a synthesis, the focus returns to it if the user has not moved it meanwhile,
// and each address the program writes into the address box is read out.
//
//   MainWindow window;
//   window.show();
//   write_control_text(window.controls().address_box, "http://example.invalid/a.mp3");
//
// The Linux front end's window: its handlers are the toolkit-free ones of app/, given controls().
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/main_window_controls.h"
#include "app/window_description.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SpokenNotice;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // The controls the program's handlers read and write, by handle.
  MainWindowControls controls();

  // The same controls as Qt widgets, for tests.
  QPlainTextEdit* textBox() const { return textBox_; }
  QComboBox* voiceList() const { return voiceList_; }
  QLineEdit* addressBox() const { return addressBox_; }
  QPushButton* synthesizeButton() const { return synthesizeButton_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void createLabelRelations();
  // The control of this role, as the toolkit's class it was made as.
  template <typename Control>
  Control* control(ControlRole role) const;
  void createConnections();
  void placeCentred();
  void fitOuterSize();
  void returnFocusToSynthesizeButton();
  void announceWrittenAddress();

  QPlainTextEdit* textBox_ = nullptr;
  QComboBox* voiceList_ = nullptr;
  QLineEdit* addressBox_ = nullptr;
  QPushButton* synthesizeButton_ = nullptr;
  QPushButton* playButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  SpokenNotice* notice_ = nullptr;
  // Where the toolkit moved the focus when 合成, which had it, was disabled for a synthesis.
  QPointer<QWidget> focusMovedTo_;
};
