// The editable drop-down list of the Qt front end, made to behave as the program's lists do on its
// home platform, which the window-system operations rely on:
// - typed text stays in the edit field: it never becomes an item and nothing completes it;
// - typing, pasting or deleting in the field leaves no item selected (read_selection gives -1)
//   while the field keeps what the user typed, until an item is chosen again with the mouse,
//   Up/Down or the open list;
// - open, the field and its list together are `open_height` pixels tall, as the list's height in
//   the window's layout says (the list opens below the field, or above it where the screen ends).
//
//   auto* voices = new DropDownList(160, window);
//   voices->setGeometry(39, 160, 225, 20);    // the closed height
#pragma once

#include <QComboBox>

class DropDownList : public QComboBox {
 public:
  explicit DropDownList(int open_height, QWidget* parent = nullptr);

  void showPopup() override;

 private:
  void selectNothingKeepingTheTypedText();

  int open_height_;
};
