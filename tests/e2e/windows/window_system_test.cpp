// The window-system operations on real Win32 controls: texts across the code page 936 edge, edit
// boxes, the drop-down list's items and selection rules, the clipboard, the busy pointer and work
// beside the window. Win32 controls need a display, which the Windows build's own test runs under
// Wine lack, so this program is run by the Debian build's Wine end-to-end test, on its Xvfb.
// First: it includes <windows.h> after the header whose constant that would rewrite.
#include "window_system/window_system_win32.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>

#include "window_selection_cases.h"

namespace {

// A hidden top-level window with an edit box of each kind, a drop-down list and a label.
class Win32Controls : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_system_has_display()) << "run on a display";
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    line_ = child(L"EDIT", ES_AUTOHSCROLL);
    lines_ = child(L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL);
    list_ = child(L"COMBOBOX", CBS_DROPDOWN | WS_VSCROLL);
    label_ = child(L"STATIC", SS_LEFT);
  }

  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  HWND child(const wchar_t* window_class, DWORD style) const {
    return CreateWindowExW(0, window_class, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100,
                           window_, nullptr, nullptr, nullptr);
  }

  // Handles the thread's messages until `done` holds or `patience` has passed.
  template <typename Condition>
  static bool pump_until(Condition done, ULONGLONG patience = 5000) {
    const ULONGLONG deadline = GetTickCount64() + patience;
    MSG message;
    while (!done() && GetTickCount64() < deadline) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
    return done();
  }

  HWND window_ = nullptr;
  HWND line_ = nullptr;
  HWND lines_ = nullptr;
  HWND list_ = nullptr;
  HWND label_ = nullptr;
};

std::wstring clipboard_unicode() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"(not opened)";
  if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

std::string clipboard_ansi() {
  std::string text;
  if (!OpenClipboard(nullptr)) return "(not opened)";
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

TEST_F(Win32Controls, TextsCrossAsCodePage936WhateverTheSystemsOwn) {
  EXPECT_EQ(wide_from_text("语音 ab"), L"\u8bed\u97f3 ab");
  EXPECT_EQ(text_from_wide(L"\u8bed\u97f3 ab"), "语音 ab");
  // A character GBK cannot hold comes back as one "?", never as a look-alike.
  EXPECT_EQ(text_from_wide(L"a\U0001F600b\u00B2"), "a?b?");
}

TEST_F(Win32Controls, EditBoxesReadBackWhatWasWrittenWithCrLfLineBreaks) {
  for (const Text t : {"http://127.0.0.1:9/a.mp3", "文本 text", ""}) {
    write_control_text(control_handle(line_), t);
    EXPECT_EQ(read_control_text(control_handle(line_)), t);
  }
  write_control_text(control_handle(lines_), "第一行\r\n第二行\r\n");
  EXPECT_EQ(read_control_text(control_handle(lines_)), "第一行\r\n第二行\r\n");
  EXPECT_EQ(SendMessageW(lines_, EM_GETLINECOUNT, 0, 0), 3);
  write_control_text(control_handle(lines_), "a\nb\r\nc");
  EXPECT_EQ(read_control_text(control_handle(lines_)), "a\r\nb\r\nc");

  // Other controls are no edit boxes: they read as empty and keep their text.
  SetWindowTextW(label_, L"label");
  write_control_text(control_handle(label_), "x");
  EXPECT_EQ(read_control_text(control_handle(label_)), "");
  EXPECT_EQ(read_control_text(ControlHandle()), "");
}

TEST_F(Win32Controls, AddedItemsKeepTheirOrderAndDataAndLeaveTheSelectionAlone) {
  EXPECT_EQ(combo_add_item(control_handle(list_), "标准女声"), 0);
  EXPECT_EQ(combo_add_item(control_handle(list_), "B"), 1);
  EXPECT_EQ(combo_add_item(control_handle(list_), "a"), 2);
  wchar_t item[16] = L"";
  SendMessageW(list_, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"\u6807\u51c6\u5973\u58f0");
  SendMessageW(list_, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"a");
  EXPECT_EQ(SendMessageW(list_, CB_GETITEMDATA, 1, 0), 0);
  EXPECT_EQ(read_selection(control_handle(list_)), -1);

  write_selection(control_handle(list_), 1);
  EXPECT_EQ(combo_add_item(control_handle(list_), "c"), 3);
  EXPECT_EQ(read_selection(control_handle(list_)), 1);
  EXPECT_EQ(combo_add_item(control_handle(line_), "x"), -1);
  EXPECT_EQ(read_selection(control_handle(line_)), -1);
}

TEST_F(Win32Controls, WriteSelectionClipsToTheLastItemAndBelowZeroSelectsNothing) {
  for (const SelectionCase& c : SELECTION_CASES) {
    SCOPED_TRACE(testing::Message() << c.items << " items, position " << c.position);
    SendMessageW(list_, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < c.items; ++i) combo_add_item(control_handle(list_), std::to_string(i));
    write_selection(control_handle(list_), 3);
    write_selection(control_handle(list_), c.position);
    EXPECT_EQ(read_selection(control_handle(list_)), c.selected);
  }
}

TEST_F(Win32Controls, TheClipboardHoldsGbkTextThatOtherProgramsReadAsChinese) {
  for (const Text t : {"复制的文本 http://x/a.mp3", ""}) {
    ASSERT_TRUE(set_clipboard_text(t));
    EXPECT_EQ(clipboard_ansi(), t);
    // Converted by the system through the clipboard's locale, not the system's code page.
    EXPECT_EQ(text_from_wide(clipboard_unicode()), t);
  }
}

TEST_F(Win32Controls, TheBusyPointerShowsOverTheWindowAndItsControlsUntilTurnedOff) {
  const HCURSOR busy = LoadCursorW(nullptr, IDC_APPSTARTING);
  const auto pointer_over = [](HWND control) {
    SetCursor(nullptr);
    SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  show_busy_pointer(control_handle(window_), true);
  show_busy_pointer(control_handle(window_), true);
  EXPECT_EQ(pointer_over(window_), busy);
  EXPECT_EQ(pointer_over(lines_), busy);
  show_busy_pointer(control_handle(window_), false);
  EXPECT_NE(pointer_over(lines_), busy);
  show_busy_pointer(control_handle(window_), false);
  EXPECT_NE(pointer_over(window_), busy);
}

TEST_F(Win32Controls, EnablingAControlDecidesWhetherItTakesInput) {
  enable_control(control_handle(line_), false);
  EXPECT_FALSE(IsWindowEnabled(line_));
  enable_control(control_handle(line_), true);
  EXPECT_TRUE(IsWindowEnabled(line_));
}

TEST_F(Win32Controls, WorkRunsBesideTheWindowInAnApartmentOfItsOwnAndThenOnTheWindowsThread) {
  const DWORD window_thread = GetCurrentThreadId();
  std::atomic<DWORD> work_thread = 0;
  std::atomic<bool> work_apartment = false;
  DWORD then_thread = 0;
  run_beside_window(
      control_handle(window_),
      [&] {
        work_thread = GetCurrentThreadId();
        // S_FALSE: initialised already, as an apartment-threaded thread.
        const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        work_apartment = again == S_FALSE;
        if (SUCCEEDED(again)) CoUninitialize();
      },
      [&] { then_thread = GetCurrentThreadId(); });
  EXPECT_EQ(then_thread, 0u) << "`then` ran inside the call";
  ASSERT_TRUE(pump_until([&] { return then_thread != 0; }));
  EXPECT_EQ(then_thread, window_thread);
  EXPECT_NE(work_thread, window_thread);
  EXPECT_TRUE(work_apartment);
}

TEST_F(Win32Controls, WorkWhoseWindowIsGoneDropsItsThen) {
  std::atomic<bool> release = false;
  std::atomic<bool> worked = false;
  bool then_ran = false;
  run_beside_window(
      control_handle(window_),
      [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        worked = true;
      },
      [&] { then_ran = true; });
  DestroyWindow(window_);
  window_ = nullptr;
  release = true;
  pump_until([&] { return worked.load(); });
  pump_until([] { return false; }, 200);  // a moment for a stray delivery
  EXPECT_TRUE(worked);
  EXPECT_FALSE(then_ran);
}

}  // namespace
