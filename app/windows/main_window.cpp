#include "app/windows/main_window.h"

#include <commctrl.h>

#include "app/address_actions.h"
#include "app/synthesis.h"
#include "app/windows/window_dpi.h"
#include "window_system/window_system_win32.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"TtsToolMainWindow";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The system's control for a kind: its class and the style bits that give it the kind's
// behaviour.
struct SystemControl {
  const wchar_t* window_class;
  DWORD style;
};

SystemControl system_control(ControlKind kind) {
  switch (kind) {
    case ControlKind::label:
      return {L"STATIC", SS_LEFT};
    case ControlKind::edit_box:
      return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP};
    case ControlKind::multi_line_edit_box:
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP};
    case ControlKind::drop_down_list:
      return {L"COMBOBOX",
              CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP};
    case ControlKind::button:
      break;
  }
  return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
}

HINSTANCE program_instance() { return GetModuleHandleW(nullptr); }

// The outer rectangle's top-left corner that centres it on the primary screen's work area.
POINT centred_position(SIZE outer) {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return {work.left + (work.right - work.left - outer.cx) / 2,
          work.top + (work.bottom - work.top - outer.cy) / 2};
}

bool register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = program_instance();
  // The program's own icon at the two sizes the system asks for (Alt+Tab and the title bar); each
  // window sets them again for its own density.
  window_class.hIcon = program_icon(GetDpiForSystem(), false);
  window_class.hIconSm = program_icon(GetDpiForSystem(), true);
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

void fit_drop_down_list(HWND combo, int closed_height, int open_height) {
  fit_closed_height(combo, closed_height);
  SetWindowLongPtrW(combo, GWLP_USERDATA, open_height);
}

void follow_open_height(HWND combo) {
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
  CreateWindowExW(WS_EX_CONTROLPARENT, WINDOW_CLASS, wide_from_text(MAIN_WINDOW.caption).c_str(),
                  WINDOW_STYLE, 0, 0, 0, 0, nullptr, nullptr, program_instance(), this);
  if (window_ == nullptr) return false;
  if (!create_controls()) {
    DestroyWindow(window_);
    return false;
  }
  // Its size and its controls' places follow the density of the monitor it opens on.
  const SIZE outer = outer_size(WINDOW_STYLE, GetDpiForWindow(window_));
  const POINT position = centred_position(outer);
  SetWindowPos(window_, nullptr, position.x, position.y, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  lay_out(GetDpiForWindow(window_));
  return true;
}

// Made in tab order, which the dialog keys follow, and so each label right before the control it
// names, which is how the system's accessibility layer finds an edit box's name. lay_out places
// them.
bool MainWindow::create_controls() {
  for (const ControlDescription& control : MAIN_WINDOW.controls) {
    const SystemControl system = system_control(control.kind);
    const HWND handle = CreateWindowExW(
        control.style & SUNKEN_BORDER ? WS_EX_CLIENTEDGE : 0, system.window_class,
        wide_from_text(control.text).c_str(), WS_CHILD | WS_VISIBLE | system.style, 0, 0, 0, 0,
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(control.role))),
        program_instance(), nullptr);
    if (handle == nullptr) return false;
    // The system's default stops at 30,000 characters.
    if (control.style & UNLIMITED_LENGTH) SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
    if (control.kind == ControlKind::drop_down_list) follow_open_height(handle);
    if (control.spoken_name != nullptr) annotations_.name(handle, control.spoken_name);
  }
  annotations_.read_out_changes(GetDlgItem(window_, control_id(ControlRole::address_box)));
  SetWindowSubclass(GetDlgItem(window_, control_id(ControlRole::synthesize_button)),
                    synthesize_button_procedure, 1, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

// The description's places and the message font at `dpi`, and the icons for it. A drop-down
// list's window is as tall as the control with its list open; its closed height follows its edit
// field (fit_drop_down_list).
void MainWindow::lay_out(UINT dpi) {
  const HFONT font = create_message_font(dpi);
  for (const ControlDescription& control : MAIN_WINDOW.controls) {
    const HWND handle = GetDlgItem(window_, control_id(control.role));
    const bool drop_down = control.kind == ControlKind::drop_down_list;
    const ControlPlace& place = control.place;
    if (font != nullptr) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(
        handle, nullptr, scaled(place.left, dpi), scaled(place.top, dpi), scaled(place.width, dpi),
        scaled(drop_down ? control.open_height : place.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    if (drop_down) {
      fit_drop_down_list(handle, scaled(place.height, dpi), scaled(control.open_height, dpi));
    }
  }
  if (font != nullptr) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(program_icon(dpi, false)));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(program_icon(dpi, true)));
  InvalidateRect(window_, nullptr, TRUE);
}

// Moved to a monitor of another density: the size the description gives at it, where the system
// suggests.
void MainWindow::on_dpi_changed(UINT dpi, const RECT& suggested) {
  const SIZE outer = outer_size(WINDOW_STYLE, dpi);
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  lay_out(dpi);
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
  if (id == control_id(ControlRole::address_box) && notification == EN_CHANGE) {
    // The user's typing marks the box modified; the program's writes (an answer's address) do not.
    const HWND address_box = GetDlgItem(window_, id);
    if (!SendMessageW(address_box, EM_GETMODIFY, 0, 0)) announce_change(address_box);
    return;
  }
  if (notification != BN_CLICKED) return;
  switch (id) {
    case control_id(ControlRole::synthesize_button): {
      // Disabling the focused button takes the focus away from every control.
      const HWND button = GetDlgItem(window_, id);
      const bool had_focus = GetFocus() == button;
      synthesize(controls());
      synthesize_button_lost_focus_ = had_focus && GetFocus() != button;
      break;
    }
    case control_id(ControlRole::play_button):
      handle_play_click(controls().address_box);
      break;
    case control_id(ControlRole::copy_button):
      handle_copy_click(controls().address_box);
      break;
    default:
      break;  // IDOK and IDCANCEL from Return and Escape among them
  }
}

// Once 合成 is back, the focus returns to it, unless the user has put it elsewhere meanwhile.
void MainWindow::on_synthesize_button_enabled() {
  const HWND focus = GetFocus();
  if (synthesize_button_lost_focus_ && GetActiveWindow() == window_ &&
      (focus == nullptr || focus == window_)) {
    SetFocus(GetDlgItem(window_, control_id(ControlRole::synthesize_button)));
  }
  synthesize_button_lost_focus_ = false;
}

LRESULT CALLBACK MainWindow::synthesize_button_procedure(HWND button, UINT message, WPARAM w,
                                                         LPARAM l, UINT_PTR id, DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(button, synthesize_button_procedure, id);
  const LRESULT result = DefSubclassProc(button, message, w, l);
  if (message == WM_ENABLE && w)
    reinterpret_cast<MainWindow*>(self)->on_synthesize_button_enabled();
  return result;
}

// The dialog keys' request for the next control (WM_NEXTDLGCTL), which only a dialog box's own
// procedure answers: a multi-line edit box sends it for Tab instead of typing a tab. Ctrl+Tab
// types one there, as in a dialog box.
void MainWindow::move_focus(WPARAM w, LPARAM l) {
  const HWND focus = GetFocus();
  const HWND text_box = GetDlgItem(window_, control_id(ControlRole::text_box));
  if (!LOWORD(l) && focus == text_box && GetKeyState(VK_CONTROL) < 0) {
    SendMessageW(text_box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\t"));
    return;
  }
  const HWND next =
      LOWORD(l) ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(window_, focus, w != 0);
  if (next == nullptr) return;
  SetFocus(next);
  // As the dialog keys do: an edit box entered with Tab has its text selected.
  if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessageW(next, EM_SETSEL, 0, -1);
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
    case WM_NEXTDLGCTL:
      if (self != nullptr) self->move_focus(w, l);
      return 0;
    case WM_DPICHANGED:
      if (self != nullptr) self->on_dpi_changed(HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_ACTIVATE:
      // As a dialog box does: the control that had the focus gets it back when the window does
      // (after a message box, say), not the window itself.
      if (self == nullptr) break;
      if (LOWORD(w) == WA_INACTIVE) {
        self->focus_when_inactive_ = GetFocus();
      } else if (self->focus_when_inactive_ != nullptr &&
                 IsChild(window, self->focus_when_inactive_) &&
                 IsWindowEnabled(self->focus_when_inactive_)) {
        SetFocus(self->focus_when_inactive_);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (self != nullptr) self->annotations_.clear();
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
