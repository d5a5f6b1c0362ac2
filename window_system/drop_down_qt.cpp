#include "window_system/drop_down_qt.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QLineEdit>

DropDownList::DropDownList(int open_height, QWidget* parent)
    : QComboBox(parent), open_height_(open_height) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  // Qt chooses the item whose text the field holds when editing ends (Return, the focus leaving);
  // here the field's text is never compared with the items.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
  // textEdited comes from the user's edits only, never from the program's own setEditText.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { selectNothingKeepingTheTypedText(); });
}

void DropDownList::selectNothingKeepingTheTypedText() {
  if (currentIndex() < 0) return;
  QLineEdit* field = lineEdit();
  const QString typed = field->text();
  const int cursor = field->cursorPosition();
  // Selecting nothing empties the field; the user's text and cursor are put back at once.
  setCurrentIndex(-1);
  setEditText(typed);
  field->setCursorPosition(cursor);
}

void DropDownList::showPopup() {
  QComboBox::showPopup();
  QWidget* list = view()->window();
  if (list == window()) return;  // no list of its own was opened
  const QRect field(mapToGlobal(QPoint(0, 0)), size());
  QRect placed = list->geometry();
  placed.setHeight(std::max(open_height_ - field.height(), 0));
  if (placed.top() >= field.center().y()) {
    placed.moveTop(field.bottom() + 1);
  } else {
    placed.moveBottom(field.top() - 1);
  }
  list->setGeometry(placed);
}
