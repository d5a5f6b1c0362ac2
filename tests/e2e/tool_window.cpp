/*
 * Drives the program's window through an XDisplay. Controls are hit by clicking fixed client
 * coordinates, text goes in and comes out through the clipboard, and message boxes are read by
 * copying them with Ctrl+C and closed with Return. copied_by is the shared step: it first puts a
 * marker text on the clipboard, so a stale clipboard is never taken for a fresh copy. The
 * constructor starts the program and waits for its main window, and every method that acts on the
 * window does nothing and fails while window_ is empty.
 */
#include "tool_window.h"

#include <fstream>
#include <sstream>

namespace tts_e2e {
namespace {

struct Place {
  int x;
  int y;
};

// A point inside each control, in client coordinates of the window's fixed layout.
Place place_of(Control control) {
  switch (control) {
    case Control::text_box:
      // Each point is a control's top-left corner plus an offset into it, so Control::synthesize
      // is clicked at 355, 99.
      return {38 + 20, 56 + 20};
    case Control::synthesize:
      return {310 + 45, 71 + 28};
    case Control::voice_list:
      return {39 + 60, 160 + 10};  // the edit field, not the arrow
    case Control::address_box:
      return {40 + 20, 233 + 11};
    case Control::play:
      return {345 + 28, 234 + 12};
    case Control::copy:
      return {411 + 28, 234 + 12};
  }
  // Reached only for a value outside the enumerators.
  return {0, 0};
}

const std::string BOX_TITLE = "信息：";
const std::string MAIN_TITLE = "语音合成工具";
const std::string NOTHING_COPIED = "(nothing copied yet)";

// A box copies itself as separator lines around its title, its text and its buttons.
ShownBox parse_copied_box(const std::string& copied) {
  const std::string separator = "---------------------------\n";
  std::vector<std::string> parts;
  // Text shaped as separator, "T\n", separator, "X\n", separator, "B \n", separator splits into
  // "", "T\n", "X\n", "B \n" and "", so the title is part 1.
  for (size_t start = 0;;) {
    const size_t next = copied.find(separator, start);
    // When no separator is left, next is npos, and substr takes the rest of the text.
    parts.push_back(copied.substr(start, next - start));
    if (next == std::string::npos) break;
    start = next + separator.size();
  }
  const auto line = [](std::string part) {
    if (part.ends_with('\n')) part.pop_back();
    return part;
  };
  // With fewer than four parts, the whole copy is returned as the text under a marker title.
  if (parts.size() < 4) return {.title = "(not a box)", .text = copied, .buttons = ""};
  std::string buttons = line(parts[3]);
  // Trailing spaces are trimmed; a part of only spaces makes find_last_not_of give npos, npos + 1
  // is 0, and everything is erased.
  buttons.erase(buttons.find_last_not_of(' ') + 1);
  return {.title = line(parts[1]), .text = line(parts[2]), .buttons = buttons};
}

// The clipboard after the key combinations in `window`, once they have replaced what was there.
std::optional<std::string> copied_by(XDisplay& display, const WindowId& window,
                                     const std::vector<std::string>& combinations) {
  if (!display.set_clipboard(NOTHING_COPIED) || !display.keys(window, combinations)) {
    return std::nullopt;
  }
  std::optional<std::string> copied;
  wait_until([&] { return (copied = display.clipboard()) && *copied != NOTHING_COPIED; }, PATIENCE);
  // If the wait ran out with the marker still there, the keys copied nothing, or copied the
  // marker's own text, and nothing is returned.
  if (!copied || *copied == NOTHING_COPIED) return std::nullopt;
  return copied;
}

}  // namespace

std::optional<ShownBox> read_box(XDisplay& display, const std::string& title,
                                 std::chrono::milliseconds timeout) {
  const std::optional<WindowId> box = display.wait_for_window(title, timeout);
  if (!box) return std::nullopt;
  const std::optional<std::string> copied = copied_by(display, *box, {"ctrl+c"});
  // A reading counts only once the box has closed; a failure to copy, to press Return or to see
  // the close gives nothing.
  if (!copied || !display.keys(*box, {"Return"}) || !display.wait_until_closed(*box, PATIENCE)) {
    return std::nullopt;
  }
  return parse_copied_box(*copied);
}

ToolWindow::ToolWindow(XDisplay& display, const std::filesystem::path& program,
                       const std::filesystem::path& log_folder)
    : display_(display), log_path_(log_folder / "tts-tool.log") {
  process_ = ChildProcess({program.string()},
                          {.environment = {display.display_variable(), "QT_QPA_PLATFORM",
                                           "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8"},
                           .log = log_path_});
  wait_until(
      [&] {
        // A zero timeout makes each try a single look, so the outer wait can also stop as soon as
        // the program ends; window_ then stays empty and shown() is false.
        window_ = display_.wait_for_window(MAIN_TITLE, std::chrono::milliseconds(0));
        return window_ || !process_.running();
      },
      PATIENCE);
}

std::string ToolWindow::log() const {
  std::ifstream file(log_path_, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool ToolWindow::press(Control control) const {
  const Place place = place_of(control);
  // Without a main window this is false and nothing is clicked.
  return window_ && display_.click(*window_, place.x, place.y);
}

bool ToolWindow::type_into(Control control, const std::vector<std::string>& combinations) const {
  return press(control) && display_.keys(*window_, combinations);
}

bool ToolWindow::enter_text(const std::string& utf8_text) {
  // Select-all followed by paste replaces the whole text; the clipboard keeps `utf8_text`
  // afterwards.
  return window_ && display_.set_clipboard(utf8_text) && press(Control::text_box) &&
         display_.keys(*window_, {"ctrl+a", "ctrl+v"});
}

std::optional<std::string> ToolWindow::choose_voice(int position) {
  if (!window_ || !press(Control::voice_list)) return std::nullopt;
  // Down leaves "no item selected" for the first item, Up stops at the first item, and Down then
  // counts positions from there.
  std::vector<std::string> steps = {"Down"};
  steps.insert(steps.end(), 47, "Up");
  // For position 46 the keys are 1 Down, 47 Up and 46 Down, 94 in all.
  steps.insert(steps.end(), static_cast<size_t>(position), "Down");
  if (!display_.keys(*window_, steps)) return std::nullopt;
  // The list's edit field is read by selecting all of it and copying.
  return copied_by(display_, *window_, {"ctrl+a", "ctrl+c"});
}

std::optional<ShownBox> ToolWindow::read_box(std::chrono::milliseconds timeout) {
  return tts_e2e::read_box(display_, BOX_TITLE, timeout);
}

std::optional<std::string> ToolWindow::address() {
  // Waiting for the box first means the clipboard is read only after the program has put the
  // address there.
  if (!press(Control::copy) || !display_.wait_for_window(BOX_TITLE, PATIENCE)) return std::nullopt;
  // The address is on the clipboard before the box shows; reading the box replaces it.
  std::optional<std::string> copied = display_.clipboard();
  const std::optional<ShownBox> box = read_box();
  // Only a box titled exactly BOX_TITLE that says exactly "复制成功" makes the reading count.
  if (!box || box->title != BOX_TITLE || box->text != "复制成功") return std::nullopt;
  return copied;
}

std::optional<std::string> ToolWindow::address_once(
    const std::function<bool(const std::string&)>& wanted) {
  std::optional<std::string> reading;
  // Each try presses "复制" and closes one box; when time runs out, the last reading is returned
  // even if it is not wanted, or nothing if no try succeeded.
  wait_until([&] { return (reading = address()) && wanted(*reading); }, PATIENCE);
  return reading;
}

std::optional<std::string> ToolWindow::address_once(const std::string& wanted) {
  return address_once([&wanted](const std::string& reading) { return reading == wanted; });
}

}  // namespace tts_e2e
