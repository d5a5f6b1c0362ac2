#include "app/qt/main_window.h"

#include <limits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "app/address_actions.h"
#include "app/qt/spoken_notice.h"
#include "app/synthesis.h"
#include "app/window_description.h"
#include "window_system/drop_down_qt.h"
#include "window_system/window_system_qt.h"

namespace {

// The window's size as the user sees it, frame and title bar included.
const QSize OUTER_SIZE(MAIN_WINDOW.outer_width, MAIN_WINDOW.outer_height);

// Qt shows a plain widget to screen readers as a filler, which they do not announce as a window.
QAccessibleInterface* frameInterface(const QString& className, QObject* object) {
  auto* window = qobject_cast<MainWindow*>(object);
  if (window == nullptr || className != QLatin1String("MainWindow")) return nullptr;
  return new QAccessibleWidget(window, QAccessible::Window);
}

// A frame drawn as a line edit's panel: its outline and white, antialiased. A plain frame's
// lines lie on the widget's edges, which fall between screen pixels at scales such as 1.25 and
// 1.75 when the box's left or top is an odd number, and so vanished there; and the viewport,
// rounded out to whole pixels, painted over the right and bottom lines at 1.5. This one also
// shows which box has the focus, as the address box does.
class LineEditFrame : public QProxyStyle {
 public:
  explicit LineEditFrame(QObject* owner) { setParent(owner); }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element == PE_Frame ? PE_PanelLineEdit : element, option, painter,
                               widget);
  }
};

QPlainTextEdit* createMultiLineEditBox(const ControlDescription& control, QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setFrameStyle(control.style & SUNKEN_BORDER ? QFrame::StyledPanel | QFrame::Sunken
                                                   : QFrame::NoFrame);
  // Its frame and its white are drawn as the single-line box's (LineEditFrame), and the viewport
  // paints nothing over them.
  box->setStyle(new LineEditFrame(box));
  box->viewport()->setAutoFillBackground(false);
  // Tab moves on, as in every other control, so that the keyboard alone gets past the box.
  box->setTabChangesFocus(true);
  // A plain text edit has no length limit to lift.
  write_control_text(control_handle(box), control.text);
  return box;
}

QLineEdit* createEditBox(const ControlDescription& control, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setFrame(control.style & SUNKEN_BORDER);
  if (control.style & UNLIMITED_LENGTH) box->setMaxLength(std::numeric_limits<int>::max());
  write_control_text(control_handle(box), control.text);
  return box;
}

QWidget* createControl(const ControlDescription& control, QWidget* parent) {
  switch (control.kind) {
    case ControlKind::label: {
      auto* label = new QLabel(qstring_from_text(control.text), parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::edit_box:
      return createEditBox(control, parent);
    case ControlKind::multi_line_edit_box:
      return createMultiLineEditBox(control, parent);
    case ControlKind::drop_down_list:
      return new DropDownList(control.open_height, parent);
    case ControlKind::button:
      break;
  }
  return new QPushButton(qstring_from_text(control.text), parent);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  static const bool installed = (QAccessible::installFactory(frameInterface), true);
  (void)installed;
  setWindowTitle(qstring_from_text(MAIN_WINDOW.caption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Without a frame the client area is the whole window; fitOuterSize shrinks it once the window
  // system reports the frame it drew.
  setFixedSize(OUTER_SIZE);
  createControls();
  createLabelRelations();
  notice_ = new SpokenNotice(this);
  createConnections();
  placeCentred();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == synthesizeButton_ && event->type() == QEvent::EnabledChange &&
      synthesizeButton_->isEnabled()) {
    returnFocusToSynthesizeButton();
  }
  // Once Tab changes the focus, the text box ignores every Tab; Ctrl+Tab still types one.
  if (watched == textBox_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
      textBox_->insertPlainText(QStringLiteral("\t"));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  // The frame is known only after the window manager has taken the window (it moves the client
  // into its frame), so the client size is settled on showing and on each move.
  if (event->type() == QEvent::Show || event->type() == QEvent::Move) fitOuterSize();
  return QWidget::event(event);
}

// Made in tab order, which Qt's focus chain follows; each carries its name as its object name.
void MainWindow::createControls() {
  for (const ControlDescription& description : MAIN_WINDOW.controls) {
    QWidget* control = createControl(description, this);
    control->setObjectName(qstring_from_text(description.name));
    const ControlPlace& place = description.place;
    control->setGeometry(place.left, place.top, place.width, place.height);
  }
  textBox_ = control<QPlainTextEdit>(ControlRole::text_box);
  synthesizeButton_ = control<QPushButton>(ControlRole::synthesize_button);
  voiceList_ = control<QComboBox>(ControlRole::voice_list);
  addressBox_ = control<QLineEdit>(ControlRole::address_box);
  playButton_ = control<QPushButton>(ControlRole::play_button);
  copyButton_ = control<QPushButton>(ControlRole::copy_button);
}

// Screen readers name a control by the label whose buddy it is. The voice list has no label in
// sight, so it gets one that is never shown.
void MainWindow::createLabelRelations() {
  for (const ControlDescription& description : MAIN_WINDOW.controls) {
    if (description.names) {
      control<QLabel>(description.role)->setBuddy(control<QWidget>(*description.names));
    }
    if (description.spoken_name != nullptr) {
      auto* unseen = new QLabel(qstring_from_text(description.spoken_name), this);
      unseen->hide();
      unseen->setBuddy(control<QWidget>(description.role));
    }
  }
}

template <typename Control>
Control* MainWindow::control(ControlRole role) const {
  return findChild<Control*>(qstring_from_text(main_window_control(role).name),
                             Qt::FindDirectChildrenOnly);
}

void MainWindow::createConnections() {
  connect(synthesizeButton_, &QPushButton::clicked, this, [this] {
    const bool hadFocus = synthesizeButton_->hasFocus();
    synthesize(controls());
    // Disabling the focused button moved the focus on to the next control.
    focusMovedTo_ = hadFocus && !synthesizeButton_->hasFocus() ? focusWidget() : nullptr;
  });
  synthesizeButton_->installEventFilter(this);
  textBox_->installEventFilter(this);
  connect(addressBox_, &QLineEdit::textChanged, this, [this] { announceWrittenAddress(); });
  connect(playButton_, &QPushButton::clicked, this,
          [this] { handle_play_click(control_handle(addressBox_)); });
  connect(copyButton_, &QPushButton::clicked, this,
          [this] { handle_copy_click(control_handle(addressBox_)); });
}

MainWindowControls MainWindow::controls() {
  return {.window = control_handle(this),
          .text_box = control_handle(textBox_),
          .voice_list = control_handle(voiceList_),
          .synthesize_button = control_handle(synthesizeButton_),
          .address_box = control_handle(addressBox_)};
}

// Centres the outer rectangle on the screen's free area. A top-level window's position is that of
// its frame, so the window stays centred when fitOuterSize later trades client area for frame.
void MainWindow::placeCentred() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect outer(QPoint(), OUTER_SIZE);
  outer.moveCenter(screen->availableGeometry().center());
  move(outer.topLeft());
}

void MainWindow::fitOuterSize() {
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  const QSize client = OUTER_SIZE.shrunkBy(frame);
  if (client != size()) setFixedSize(client);
}

// Once 合成 is back, the focus returns to it, unless the user has taken it elsewhere meanwhile.
void MainWindow::returnFocusToSynthesizeButton() {
  if (focusMovedTo_ != nullptr && focusWidget() == focusMovedTo_) synthesizeButton_->setFocus();
  focusMovedTo_ = nullptr;
}

// The user's own edits leave the box modified; the program's writes (an answer's address) do not.
void MainWindow::announceWrittenAddress() {
  if (addressBox_->isModified() || addressBox_->text().isEmpty()) return;
  const QString caption = qstring_from_text(main_window_control(ControlRole::address_caption).text);
  notice_->announce(caption + QLatin1Char(' ') + addressBox_->text());
}
