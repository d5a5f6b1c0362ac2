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
const SIZE OUTER_SIZE{MAIN_WINDOW.outer_width, MAIN_WINDOW.outer_height};

// The system's control for a kind: its class and the style bits that give it the kind's
// behaviour.
struct SystemControl {
  const wchar_t* window_class;
  DWORD style;
};

SystemControl system_control(ControlKind kind) {
  switch (kind) {
    case ControlKind::label: return {L"STATIC", SS_LEFT};
    case ControlKind::edit_box: return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP};
    case ControlKind::multi_line_edit_box:
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP};
    case ControlKind::drop_down_list:
      return {L"COMBOBOX",
              CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP};
    case ControlKind::button: break;
  }
  return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
}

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
void fit_closed_height(HWND combo, int closed_height) {
  const LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (field <= 0) return;
  SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  const LRESULT corrected = field + closed_height - window_height(combo);
  if (corrected > 0) SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), corrected);
}

// The open list is a window of its own that the drop-down list places each time it opens, at a
// height it works out itself (the system's two implementations differ by a pixel). This keeps the
// drop-down as tall in all as its open height when open, whether its list opens below the edit
// field or, near the screen's bottom, above it. The open height rides on the drop-down list's
// user data (fit_drop_down_list).
LRESULT CALLBACK open_list_procedure(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR combo) {
  RECT closed;
  if (message == WM_WINDOWPOSCHANGING &&
      !(reinterpret_cast<WINDOWPOS*>(l)->flags & (SWP_NOSIZE | SWP_NOMOVE)) &&
      GetWindowRect(reinterpret_cast<HWND>(combo), &closed)) {
    auto* position = reinterpret_cast<WINDOWPOS*>(l);
    const bool above = position->y < closed.top;
    const LONG_PTR open_height = GetWindowLongPtrW(reinterpret_cast<HWND>(combo), GWLP_USERDATA);
    position->cy = static_cast<int>(open_height) - (closed.bottom - closed.top);
    if (above) position->y = closed.top - position->cy;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, open_list_procedure, id);
  return DefSubclassProc(list, message, w, l);
}

void fit_drop_down_list(HWND combo, const ControlDescription& control) {
  fit_closed_height(combo, control.place.height);
  SetWindowLongPtrW(combo, GWLP_USERDATA, control.open_height);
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
  CreateWindowExW(WS_EX_CONTROLPARENT, WINDOW_CLASS, wide_from_text(MAIN_WINDOW.caption).c_str(),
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
  // Made in tab order, which the dialog keys follow.
  for (const ControlDescription& control : MAIN_WINDOW.controls) {
    const SystemControl system = system_control(control.kind);
    const ControlPlace& place = control.place;
    // A drop-down list's window is as tall as the control with its list open; its closed height
    // follows its edit field (fit_drop_down_list).
    const bool drop_down = control.kind == ControlKind::drop_down_list;
    const HWND handle = CreateWindowExW(
        control.style & SUNKEN_BORDER ? WS_EX_CLIENTEDGE : 0, system.window_class,
        wide_from_text(control.text).c_str(), WS_CHILD | WS_VISIBLE | system.style, place.left,
        place.top, place.width, drop_down ? control.open_height : place.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(control.role))),
        program_instance(), nullptr);
    if (handle == nullptr) return false;
    if (font_ != nullptr) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // The system's default stops at 30,000 characters.
    if (control.style & UNLIMITED_LENGTH) SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
    if (drop_down) fit_drop_down_list(handle, control);
  }
  return true;
}

void MainWindow::show() {
  ends_loop_when_destroyed_ = true;
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

MainWindowControls MainWindow::controls() const {
  const auto control = [this](ControlRole role) {
    return control_handle(GetDlgItem(window_, control_id(role)));
  };
  return {.window = control_handle(window_),
          .text_box = control(ControlRole::text_box),
          .voice_list = control(ControlRole::voice_list),
          .synthesize_button = control(ControlRole::synthesize_button),
          .address_box = control(ControlRole::address_box)};
}

void MainWindow::on_command(int id, int notification) {
  if (notification != BN_CLICKED) return;
  switch (id) {
    case control_id(ControlRole::synthesize_button): synthesize(controls()); break;
    case control_id(ControlRole::play_button): handle_play_click(controls().address_box); break;
    case control_id(ControlRole::copy_button): handle_copy_click(controls().address_box); break;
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
