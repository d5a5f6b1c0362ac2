#include "app/windows/main_window.h"

#include <commctrl.h>

#include "app/address_actions.h"
#include "app/synthesis.h"
#include "app/windows/resources.h"
#include "window_system/window_system_win32.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"TtsToolMainWindow";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The window's size as the user sees it, frame and title bar included.
constexpr SIZE OUTER_SIZE{475, 314};
// The voice list's height when closed, and with its list open.
constexpr int CLOSED_VOICE_LIST_HEIGHT = 20;
constexpr int OPEN_VOICE_LIST_HEIGHT = 160;

struct ControlLayout {
  ControlId id;
  const wchar_t* window_class;
  DWORD style;
  DWORD extended_style;
  RECT place;  // left, top, width, height in client coordinates
  const char* text;
};

// In tab order.
constexpr ControlLayout CONTROLS[] = {
    {ID_PROMPT_LABEL, L"STATIC", SS_LEFT, 0, {40, 24, 128, 24}, "请输入文本最多300字"},
    // Wraps at the right edge and scrolls as the user types; Return breaks the line.
    {ID_TEXT_BOX, L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP,
     WS_EX_CLIENTEDGE, {38, 56, 232, 88}, "我是一只小小鸟"},
    {ID_SYNTHESIZE, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, {310, 71, 90, 57}, "合成"},
    // A drop-down list with an edit field, unsorted; its place's height is its height with the
    // list open (fit_voice_list).
    {ID_VOICE_LIST, L"COMBOBOX",
     CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, 0,
     {39, 160, 225, OPEN_VOICE_LIST_HEIGHT}, ""},
    {ID_ADDRESS_LABEL, L"STATIC", SS_LEFT, 0, {45, 204, 64, 24}, "MP3地址"},
    {ID_ADDRESS_BOX, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, {40, 233, 288, 23},
     ""},
    {ID_PLAY, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, {345, 234, 56, 24}, "播放"},
    {ID_COPY, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, {411, 234, 56, 24}, "复制"},
};

HINSTANCE program_instance() { return GetModuleHandleW(nullptr); }

// The system's font for dialogs and message boxes, as the user has set it.
HFONT create_message_font() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The outer rectangle's top-left corner that centres it on the primary screen's work area.
POINT centred_position() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return {work.left + (work.right - work.left - OUTER_SIZE.cx) / 2,
          work.top + (work.bottom - work.top - OUTER_SIZE.cy) / 2};
}

// The program's icon at the size the two system metrics give.
HICON program_icon(int width_metric, int height_metric) {
  return static_cast<HICON>(LoadImageW(program_instance(), MAKEINTRESOURCEW(TTS_PROGRAM_ICON),
                                       IMAGE_ICON, GetSystemMetrics(width_metric),
                                       GetSystemMetrics(height_metric), LR_SHARED));
}

bool register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = program_instance();
  // The program's own icon at the two sizes the system asks for: title bar and Alt+Tab.
  window_class.hIcon = program_icon(SM_CXICON, SM_CYICON);
  window_class.hIconSm = program_icon(SM_CXSMICON, SM_CYSMICON);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = WINDOW_CLASS;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int window_height(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  return outer.bottom - outer.top;
}

// The edit field's height follows the font, and so does the closed list's. The field's height as
// the list reports it and as it takes it may differ by a border (they do under Wine): set,
// measure, correct.
void fit_closed_height(HWND combo) {
  const LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (field <= 0) return;
  SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  const LRESULT corrected = field + CLOSED_VOICE_LIST_HEIGHT - window_height(combo);
  if (corrected > 0) SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), corrected);
}

// The open list is a window of its own that the drop-down list places each time it opens, at a
// height it works out itself (the system's two implementations differ by a pixel). This keeps the
// drop-down as tall in all as OPEN_VOICE_LIST_HEIGHT when open, whether its list opens below the
// edit field or, near the screen's bottom, above it.
LRESULT CALLBACK open_list_procedure(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR combo) {
  RECT closed;
  if (message == WM_WINDOWPOSCHANGING &&
      !(reinterpret_cast<WINDOWPOS*>(l)->flags & (SWP_NOSIZE | SWP_NOMOVE)) &&
      GetWindowRect(reinterpret_cast<HWND>(combo), &closed)) {
    auto* position = reinterpret_cast<WINDOWPOS*>(l);
    const bool above = position->y < closed.top;
    position->cy = OPEN_VOICE_LIST_HEIGHT - (closed.bottom - closed.top);
    if (above) position->y = closed.top - position->cy;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, open_list_procedure, id);
  return DefSubclassProc(list, message, w, l);
}

void fit_voice_list(HWND combo) {
  fit_closed_height(combo);
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  if (GetComboBoxInfo(combo, &parts)) {
    SetWindowSubclass(parts.hwndList, open_list_procedure, 1, reinterpret_cast<DWORD_PTR>(combo));
  }
}

}  // namespace

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

bool MainWindow::create() {
  if (window_ != nullptr || !register_window_class(procedure)) return false;
  const POINT position = centred_position();
  CreateWindowExW(WS_EX_CONTROLPARENT, WINDOW_CLASS, wide_from_text("语音合成工具").c_str(),
                  WINDOW_STYLE, position.x, position.y, OUTER_SIZE.cx, OUTER_SIZE.cy, nullptr,
                  nullptr, program_instance(), this);
  if (window_ == nullptr) return false;
  if (!create_controls()) {
    DestroyWindow(window_);
    return false;
  }
  return true;
}

bool MainWindow::create_controls() {
  font_ = create_message_font();
  for (const ControlLayout& control : CONTROLS) {
    const HWND handle = CreateWindowExW(
        control.extended_style, control.window_class, wide_from_text(control.text).c_str(),
        WS_CHILD | WS_VISIBLE | control.style, control.place.left, control.place.top,
        control.place.right, control.place.bottom, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), program_instance(), nullptr);
    if (handle == nullptr) return false;
    if (font_ != nullptr) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Neither edit box limits what it holds (the system's default stops at 30,000 characters).
    if (control.id == ID_TEXT_BOX || control.id == ID_ADDRESS_BOX) {
      SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
    }
    if (control.id == ID_VOICE_LIST) fit_voice_list(handle);
  }
  return true;
}

void MainWindow::show() {
  ends_loop_when_destroyed_ = true;
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

MainWindowControls MainWindow::controls() const {
  const auto control = [this](ControlId id) { return control_handle(GetDlgItem(window_, id)); };
  return {.window = control_handle(window_),
          .text_box = control(ID_TEXT_BOX),
          .voice_list = control(ID_VOICE_LIST),
          .synthesize_button = control(ID_SYNTHESIZE),
          .address_box = control(ID_ADDRESS_BOX)};
}

void MainWindow::on_command(int id, int notification) {
  if (notification != BN_CLICKED) return;
  switch (id) {
    case ID_SYNTHESIZE: synthesize(controls()); break;
    case ID_PLAY: handle_play_click(controls().address_box); break;
    case ID_COPY: handle_copy_click(controls().address_box); break;
    default: break;  // IDOK and IDCANCEL from Return and Escape among them
  }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (self != nullptr && l != 0) self->on_command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_DESTROY:
      // Not for a window given up while it was made: a quit message waiting in the queue would
      // close the fatal-error box that follows as soon as it opened.
      if (self != nullptr && self->ends_loop_when_destroyed_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      if (self != nullptr) self->window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void run_message_loop(const MainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    const HWND handle = window.handle();
    if (handle != nullptr && IsDialogMessageW(handle, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
