// Window-system operations on real Qt controls (offscreen): texts across the GBK edge, the
// clipboard, and the drop-down list's items, selection rules and open height.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include "window_system/window_system_qt.h"
#include "window_selection_cases.h"
#include "window_system/drop_down_qt.h"

// The system's font configuration library, which Qt loads for every widget with text, keeps its
// caches until the process ends; the leak checker of the sanitizer build reads this list.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class WindowControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One application for the whole process, reachable until exit.
    static QApplication* application = open_window_system().release();
    ASSERT_NE(application, nullptr);
  }

  // A drop-down holding items "0" .. "count - 1".
  static void fill(QComboBox& combo, int count) {
    for (int i = 0; i < count; ++i) combo_add_item(control_handle(&combo), std::to_string(i));
  }
};

TEST_F(WindowControls, TheOffscreenPlatformCountsAsNoDisplay) {
  EXPECT_FALSE(window_system_has_display());
}

TEST_F(WindowControls, TextsCrossIntoQtAndBackThroughGbk) {
  EXPECT_EQ(qstring_from_text("语音 ab"), QString::fromUtf8(u8"语音 ab"));
  EXPECT_EQ(text_from_qstring(QString::fromUtf8(u8"语音 ab")), "语音 ab");
  // A character GBK cannot hold comes back as one "?".
  EXPECT_EQ(text_from_qstring(QString::fromUtf8(u8"a\U0001F600b")), "a?b");
}

TEST_F(WindowControls, SingleLineBoxReadsBackWhatWasWritten) {
  QLineEdit box;
  EXPECT_EQ(read_control_text(control_handle(&box)), "");
  for (const Text t : {"http://127.0.0.1:9/a.mp3", "文本 text", ""}) {
    write_control_text(control_handle(&box), t);
    EXPECT_EQ(read_control_text(control_handle(&box)), t);
  }
}

TEST_F(WindowControls, MultiLineBoxBreaksLinesAtCrLfAndReadsThemBackAsCrLf) {
  QPlainTextEdit box;
  write_control_text(control_handle(&box), "第一行\r\n第二行\r\n");
  EXPECT_EQ(box.toPlainText(), QString::fromUtf8(u8"第一行\n第二行\n"));
  EXPECT_EQ(read_control_text(control_handle(&box)), "第一行\r\n第二行\r\n");
  write_control_text(control_handle(&box), "a\nb");
  EXPECT_EQ(read_control_text(control_handle(&box)), "a\r\nb");
  write_control_text(control_handle(&box), "");
  EXPECT_EQ(read_control_text(control_handle(&box)), "");
}

TEST_F(WindowControls, ClipboardReceivesTheTextAlsoWhenEmpty) {
  for (const Text t : {"http://127.0.0.1:9/a.mp3", "复制的文本", ""}) {
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
    EXPECT_TRUE(set_clipboard_text(t));
    EXPECT_EQ(text_from_qstring(QGuiApplication::clipboard()->text()), t);
  }
}

TEST_F(WindowControls, AddedItemsKeepTheirOrderAndDataAndLeaveTheSelectionAlone) {
  QComboBox combo;
  combo.setEditable(true);
  EXPECT_EQ(combo_add_item(control_handle(&combo), "标准女声"), 0);
  EXPECT_EQ(combo_add_item(control_handle(&combo), "a"), 1);
  EXPECT_EQ(combo_add_item(control_handle(&combo), "B"), 2);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(text_from_qstring(combo.itemText(0)), "标准女声");
  EXPECT_EQ(text_from_qstring(combo.itemText(2)), "B");
  EXPECT_EQ(combo.itemData(1), QVariant(0));
  EXPECT_EQ(read_selection(control_handle(&combo)), -1);
  EXPECT_EQ(combo.currentText(), QString());

  write_selection(control_handle(&combo), 1);
  EXPECT_EQ(combo_add_item(control_handle(&combo), "c"), 3);
  EXPECT_EQ(read_selection(control_handle(&combo)), 1);
}

TEST_F(WindowControls, AListAtItsMaximumRefusesAnItem) {
  QComboBox combo;
  combo.setMaxCount(2);
  fill(combo, 2);
  EXPECT_EQ(combo_add_item(control_handle(&combo), "over"), -1);
  EXPECT_EQ(combo.count(), 2);
}

TEST_F(WindowControls, WriteSelectionClipsToTheLastItemAndBelowZeroSelectsNothing) {
  for (const SelectionCase& c : SELECTION_CASES) {
    SCOPED_TRACE(testing::Message() << c.items << " items, position " << c.position);
    QComboBox combo;
    fill(combo, c.items);
    write_selection(control_handle(&combo), 3);
    write_selection(control_handle(&combo), c.position);
    EXPECT_EQ(read_selection(control_handle(&combo)), c.selected);
  }
}

// Keys as the user presses them in the widget that has the focus.
void press(QWidget* widget, Qt::Key key, const QString& text = {},
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(widget, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(widget, &up);
}

class DropDownListTest : public WindowControls {
 protected:
  DropDownListTest() {
    list_.setGeometry(10, 10, 225, 20);
    fill(list_, 47);
    write_selection(handle(), 1);
  }

  ControlHandle handle() { return control_handle(&list_); }

  DropDownList list_{160};
};

TEST_F(DropDownListTest, TypingIntoTheFieldSelectsNothingAndKeepsWhatWasTyped) {
  QLineEdit* field = list_.lineEdit();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(list_.isEditable());
  EXPECT_EQ(list_.insertPolicy(), QComboBox::NoInsert);
  EXPECT_EQ(list_.completer(), nullptr);

  field->setCursorPosition(0);
  press(field, Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(read_selection(handle()), -1);
  EXPECT_EQ(field->text(), QStringLiteral("x1"));
  EXPECT_EQ(field->cursorPosition(), 1);
  // Typing on, and deleting, keep the field's text and select nothing; typing the text of an item
  // ("4") does not choose it either.
  press(field, Qt::Key_Y, QStringLiteral("y"));
  press(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), QStringLiteral("xy"));
  press(field, Qt::Key_A, {}, Qt::ControlModifier);
  press(field, Qt::Key_4, QStringLiteral("4"));
  EXPECT_EQ(field->text(), QStringLiteral("4"));
  EXPECT_EQ(read_selection(handle()), -1);
  // Nor does ending the edit with an item's text in the field (Return, the focus leaving).
  press(field, Qt::Key_Return);
  emit field->editingFinished();
  EXPECT_EQ(read_selection(handle()), -1);
  EXPECT_EQ(list_.count(), 47);

  // Down chooses the first item from no selection, then the next ones.
  press(&list_, Qt::Key_Down);
  EXPECT_EQ(read_selection(handle()), 0);
  press(&list_, Qt::Key_Down);
  EXPECT_EQ(read_selection(handle()), 1);
  EXPECT_EQ(field->text(), QStringLiteral("1"));

  // Deleting from a chosen item's text selects nothing as well.
  field->end(false);
  press(field, Qt::Key_Backspace);
  EXPECT_EQ(read_selection(handle()), -1);
  EXPECT_EQ(field->text(), QString());

  // The program's own writes are no typing.
  write_selection(handle(), 5);
  EXPECT_EQ(read_selection(handle()), 5);
  EXPECT_EQ(field->text(), QStringLiteral("5"));
}

TEST_F(DropDownListTest, TheOpenListMakesTheControlItsOpenHeightBelowTheField) {
  list_.show();
  list_.showPopup();
  QWidget* popup = list_.view()->window();
  ASSERT_NE(popup, list_.window());
  ASSERT_TRUE(popup->isVisible());
  const QRect field(list_.mapToGlobal(QPoint(0, 0)), list_.size());
  const QRect open = popup->geometry();
  EXPECT_EQ(open.top(), field.bottom() + 1);
  EXPECT_EQ(open.bottom() - field.top() + 1, 160);
  EXPECT_EQ(open.width(), field.width());
  list_.hidePopup();

  // Where the screen ends below the field, the list opens above it, as tall.
  const QRect screen = list_.screen()->availableGeometry();
  list_.move(screen.left() + 10, screen.bottom() - 30);
  list_.showPopup();
  const QRect above = list_.view()->window()->geometry();
  const QRect moved_field(list_.mapToGlobal(QPoint(0, 0)), list_.size());
  EXPECT_EQ(above.bottom(), moved_field.top() - 1);
  EXPECT_EQ(above.height(), 140);
  list_.hidePopup();
}

}  // namespace
