// The window-system operations on controls, for Qt widgets: edit boxes are QLineEdit (single-line)
// and QPlainTextEdit (multi-line), drop-down lists are QComboBox.
#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "window_system/window_system_qt.h"

namespace {

template <typename Widget>
Widget* as(ControlHandle control) {
  return qobject_cast<Widget*>(widget_of(control));
}

}  // namespace

int combo_add_item(ControlHandle control, std::string_view item) {
  QComboBox* combo = as<QComboBox>(control);
  if (combo == nullptr) return -1;
  const int position = combo->count();
  const int selection = combo->currentIndex();
  const QString edit_text = combo->currentText();
  combo->addItem(qstring_from_text(item), 0);
  if (combo->count() == position) return -1;
  // Qt selects the first item added to an empty list; the program expects no selection until it
  // makes one.
  if (combo->currentIndex() != selection) {
    combo->setCurrentIndex(selection);
    if (combo->isEditable()) combo->setEditText(edit_text);
  }
  return position;
}

Text read_control_text(ControlHandle box) {
  if (const QLineEdit* line = as<QLineEdit>(box)) return text_from_qstring(line->text());
  if (const QPlainTextEdit* lines = as<QPlainTextEdit>(box)) {
    QString text = lines->toPlainText();
    return text_from_qstring(text.replace(QLatin1Char('\n'), QLatin1String("\r\n")));
  }
  return {};
}

void write_control_text(ControlHandle box, std::string_view t) {
  if (QLineEdit* line = as<QLineEdit>(box)) line->setText(qstring_from_text(t));
  if (QPlainTextEdit* lines = as<QPlainTextEdit>(box)) lines->setPlainText(qstring_from_lines(t));
}

int read_selection(ControlHandle control) {
  const QComboBox* combo = as<QComboBox>(control);
  return combo != nullptr ? combo->currentIndex() : -1;
}

void write_selection(ControlHandle control, int position) {
  QComboBox* combo = as<QComboBox>(control);
  if (combo == nullptr) return;
  combo->setCurrentIndex(std::max(std::min(position, combo->count() - 1), -1));
}

void enable_control(ControlHandle control, bool enabled) {
  if (QWidget* widget = widget_of(control)) widget->setEnabled(enabled);
}
