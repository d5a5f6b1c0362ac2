// Describes the program's windows as the system sees them, for the end-to-end test under Wine:
// a Windows program of its own, started beside the program under test. Without arguments it finds
// the main window by its caption and prints, one fact per line, in UTF-8:
//
//   window <outer left> <outer top> <outer width> <outer height> <client left> <client top>
//          <client width> <client height> <style, hex> <caption>
//   control <identifier> <class> <left> <top> <width> <height> <style, hex> <text>
//   open-list <height>                      for each drop-down list: its height when open
//                                           (it is opened and closed for this; -1: it did not),
//   selection <position>                    its selected item (-1: none),
//   item <position> <text>                  and each of its items
//
// Outer places are on the screen; the client's place is relative to the outer corner; controls'
// places are client coordinates.
//
//   focus <identifier>                      the control with the keyboard focus (0: none; a
//                                           list's edit field counts as the list)
//
// With the argument "names" it says what a screen reader reads, through the system's
// accessibility layer (MSAA), for the window and each control, in tab order:
//
//   name <identifier> <role> <name>         identifier 0 is the window; the role is MSAA's number
//
// With the argument "state" it describes what changes as the user works, without opening the list:
//
//   list <dropped: 0 or 1> <selection> <the field's text>
//   focus <identifier>
//
// With the argument "box" it describes the program's message box, titled "信息：", instead:
//
//   box <text>                              CR LF line breaks written as "\n"
//
// With the argument "fatal" it describes the fatal-error box, titled "错误", and its owner:
//
//   fatal <boxes> <owned by the main window: 0 or 1> <main window enabled: 0 or 1>
//
// Exit code 0 once printed, 1 when no such window came within ten seconds.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Written as code points, so that the source's encoding does not matter.
const std::wstring CAPTION = L"\u8bed\u97f3\u5408\u6210\u5de5\u5177";  // 语音合成工具
const std::wstring BOX_TITLE = L"\u4fe1\u606f\uff1a";                  // 信息：
const std::wstring FATAL_BOX_TITLE = L"\u9519\u8bef";                  // 错误
// The system's message box: a dialog whose text is the control of this identifier.
constexpr wchar_t DIALOG_CLASS[] = L"#32770";
constexpr int BOX_TEXT_ID = 0xFFFF;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// Messages to another program's windows are answered by its thread; none may hang the test.
LRESULT ask(HWND window, UINT message, WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

std::wstring text_of(HWND window) {
  std::vector<wchar_t> buffer(65536);
  const LRESULT length =
      ask(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  return length > 0 ? std::wstring(buffer.data(), static_cast<std::size_t>(length)) : L"";
}

std::wstring item_of(HWND combo, int position) {
  const LRESULT length = ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
  if (length <= 0) return L"";
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

// The list's own window while it is open: a top-level window of the program's thread.
BOOL CALLBACK find_open_list(HWND window, LPARAM found) {
  wchar_t class_name[64] = L"";
  GetClassNameW(window, class_name, 64);
  if (!IsWindowVisible(window) ||
      CompareStringOrdinal(class_name, -1, L"ComboLBox", -1, TRUE) != CSTR_EQUAL) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// From the top of the closed list to the bottom of its open list; it is closed again after.
long open_height(HWND combo) {
  ask(combo, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = nullptr;
  EnumThreadWindows(GetWindowThreadProcessId(combo, nullptr), find_open_list,
                    reinterpret_cast<LPARAM>(&list));
  RECT closed{};
  RECT open{};
  GetWindowRect(combo, &closed);
  if (list != nullptr) GetWindowRect(list, &open);
  ask(combo, CB_SHOWDROPDOWN, FALSE, 0);
  return list != nullptr ? open.bottom - closed.top : -1;
}

void describe_list(HWND combo) {
  std::printf("open-list %ld\n", open_height(combo));
  std::printf("selection %d\n", static_cast<int>(ask(combo, CB_GETCURSEL, 0, 0)));
  const int count = static_cast<int>(ask(combo, CB_GETCOUNT, 0, 0));
  for (int position = 0; position < count; ++position) {
    std::printf("item %d %s\n", position, utf8(item_of(combo, position)).c_str());
  }
}

BOOL CALLBACK describe_control(HWND control, LPARAM main_window) {
  const HWND window = reinterpret_cast<HWND>(main_window);
  if (GetParent(control) != window) return TRUE;  // the drop-down list's own edit field, say
  wchar_t class_name[64] = L"";
  GetClassNameW(control, class_name, 64);
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  std::printf("control %d %s %ld %ld %ld %ld %lx %s\n", GetDlgCtrlID(control),
              utf8(class_name).c_str(), place.left, place.top, place.right - place.left,
              place.bottom - place.top,
              static_cast<unsigned long>(GetWindowLongPtrW(control, GWL_STYLE)),
              utf8(text_of(control)).c_str());
  if (CompareStringOrdinal(class_name, -1, L"ComboBox", -1, TRUE) == CSTR_EQUAL) {
    describe_list(control);
  }
  return TRUE;
}

HWND wait_for_window(const wchar_t* window_class, const std::wstring& title) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (const HWND window = FindWindowW(window_class, title.c_str())) return window;
    Sleep(100);
  }
  return nullptr;
}

// The control with the keyboard focus in the window's thread, as its identifier.
int focused_control(HWND window) {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) return 0;
  for (HWND focus = thread.hwndFocus; focus != nullptr; focus = GetParent(focus)) {
    if (GetParent(focus) == window) return GetDlgCtrlID(focus);
  }
  return 0;
}

// Role and name as a screen reader asks for them: the accessible object of the window's client.
void describe_name(HWND window, int identifier) {
  IAccessible* accessible = nullptr;
  // IID_PPV_ARGS, not IID_IAccessible: the system's import library names that as a function.
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        IID_PPV_ARGS(&accessible)))) {
    std::printf("name %d - (no accessible object)\n", identifier);
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role;
  VariantInit(&role);
  BSTR name = nullptr;
  accessible->get_accRole(self, &role);
  const HRESULT named = accessible->get_accName(self, &name);
  std::printf("name %d %ld %s\n", identifier, role.vt == VT_I4 ? role.lVal : -1L,
              named == S_OK && name != nullptr ? utf8(name).c_str() : "");
  SysFreeString(name);
  VariantClear(&role);
  accessible->Release();
}

BOOL CALLBACK describe_control_name(HWND control, LPARAM main_window) {
  if (GetParent(control) == reinterpret_cast<HWND>(main_window)) {
    describe_name(control, GetDlgCtrlID(control));
  }
  return TRUE;
}

void describe_box(HWND box) {
  std::string text = utf8(text_of(GetDlgItem(box, BOX_TEXT_ID)));
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\\n");
  std::printf("box %s\n", text.c_str());
}

// How many fatal-error boxes show, whether the first is owned by the main window, and whether that
// window still takes input.
void describe_fatal_box(HWND box, HWND main_window) {
  int boxes = 0;
  for (HWND found = nullptr;
       (found = FindWindowExW(nullptr, found, DIALOG_CLASS, FATAL_BOX_TITLE.c_str())) != nullptr;) {
    ++boxes;
  }
  std::printf("fatal %d %d %d\n", boxes, GetWindow(box, GW_OWNER) == main_window ? 1 : 0,
              IsWindowEnabled(main_window) ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
  if (argc > 1 && std::string(argv[1]) == "box") {
    const HWND box = wait_for_window(DIALOG_CLASS, BOX_TITLE);
    if (box == nullptr) return 1;
    describe_box(box);
    return 0;
  }
  const HWND window = wait_for_window(nullptr, CAPTION);
  if (window == nullptr) return 1;
  if (argc > 1 && std::string(argv[1]) == "fatal") {
    const HWND box = wait_for_window(DIALOG_CLASS, FATAL_BOX_TITLE);
    if (box == nullptr) return 1;
    describe_fatal_box(box, window);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "state") {
    const HWND combo = FindWindowExW(window, nullptr, L"ComboBox", nullptr);
    if (combo == nullptr) return 1;
    std::printf("list %d %d %s\n", static_cast<int>(ask(combo, CB_GETDROPPEDSTATE, 0, 0)),
                static_cast<int>(ask(combo, CB_GETCURSEL, 0, 0)), utf8(text_of(combo)).c_str());
    std::printf("focus %d\n", focused_control(window));
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "names") {
    CoInitialize(nullptr);
    describe_name(window, 0);
    EnumChildWindows(window, describe_control_name, reinterpret_cast<LPARAM>(window));
    return 0;
  }
  RECT outer;
  RECT client;
  POINT client_origin{0, 0};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  ClientToScreen(window, &client_origin);
  std::printf("window %ld %ld %ld %ld %ld %ld %ld %ld %lx %s\n", outer.left, outer.top,
              outer.right - outer.left, outer.bottom - outer.top, client_origin.x - outer.left,
              client_origin.y - outer.top, client.right, client.bottom,
              static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)),
              utf8(text_of(window)).c_str());
  EnumChildWindows(window, describe_control, reinterpret_cast<LPARAM>(window));
  std::printf("focus %d\n", focused_control(window));
  return 0;
}
