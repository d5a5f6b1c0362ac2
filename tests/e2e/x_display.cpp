/*
 * Starts a private Xvfb server, confirms it answers a real client, and then drives it through the
 * xdotool and xclip command-line tools and one direct xcb connection. Xvfb is started with
 * -displayfd on a pipe, so the constructor reads the display number it prints and then waits until
 * xdotool can query that display. Only after both steps succeed is name_ set; otherwise it stays
 * empty and the other methods talk to an unusable display. Every command goes through run, which
 * points it at this display with a UTF-8 locale. clipboard_owner_ holds the xclip process that
 * serves the clipboard, and the destructor stops it before the server.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "x_atom.h"

namespace tts_e2e {
namespace {

using namespace std::chrono_literals;

// Reads the display number that Xvfb writes once it accepts clients.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
  // Text builds up across polls, because the number may arrive in more than one read; the wait
  // ends at the first newline.
  std::string text;
  wait_until(
      [&] {
        pollfd watch{fd, POLLIN, 0};
        // A 20 ms poll with nothing to read counts as "not yet", so one check stays short and the
        // wait can keep checking its timeout.
        if (::poll(&watch, 1, 20) <= 0) return false;
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file or a read error ends the wait without a newline, so the result below is
        // empty.
        if (n <= 0) return true;  // Xvfb gave up
        text.append(buffer, static_cast<size_t>(n));
        return text.find('\n') != std::string::npos;
      },
      timeout);
  // Only the text before the first newline is kept, e.g. "7\n" gives "7". A timeout or a closed
  // pipe with no newline gives an empty string, which the constructor treats as failure.
  return text.find('\n') == std::string::npos ? std::string() : text.substr(0, text.find('\n'));
}

// The title as an anchored extended regular expression that matches only itself.
std::string exactly(const std::string& title) {
  std::string pattern = "^";
  for (char c : title) {
    // Each regular-expression metacharacter gets a backslash, e.g. "a.b (1)" becomes "^a\.b
    // \(1\)$", so another title containing the text does not match.
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

}  // namespace

XDisplay::XDisplay(const std::filesystem::path& log_folder) : log_folder_(log_folder) {
  int pipe_fds[2];
  // When the pipe cannot be made, no server is started and name_ stays empty. The write end goes
  // to Xvfb as descriptor 3, which matches "-displayfd 3".
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  // No reset when the last client leaves: the test's own short-lived clients (xdotool, xclip)
  // would otherwise make the server start over while the program under test connects.
  server_ = ChildProcess(
      {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"},
      {.log = log_folder / "xvfb.log", .descriptor_3 = pipe_fds[1]});
  ::close(pipe_fds[1]);
  const std::string number = read_display_number(pipe_fds[0], 30s);
  ::close(pipe_fds[0]);
  // No number means name_ stays empty, which is how name() reports the failure.
  if (number.empty()) return;
  // The display counts once a client of the test's own has been served on it.
  const auto serves_a_client = [&] {
    // The exit code of a real request shows that the server serves clients, not only that it
    // printed a number.
    return run_command({"xdotool", "getdisplaygeometry"}, {"DISPLAY=:" + number}).exit_code == 0;
  };
  // If no client is served within 30 s, name_ stays empty even though Xvfb may still be running.
  if (wait_until(serves_a_client, 30s)) name_ = ":" + number;
}

bool XDisplay::running() { return server_.running(); }

XDisplay::~XDisplay() {
  // The clipboard owner is stopped first, while the display it is connected to still exists.
  clipboard_owner_.stop();
  server_.stop();
}

CommandResult XDisplay::run(const std::vector<std::string>& arguments) const {
  // run_command gets two environment entries, the display and a UTF-8 locale.
  return run_command(arguments, {display_variable(), "LC_ALL=C.UTF-8"});
}

std::vector<WindowId> XDisplay::search(const std::string& pattern) const {
  const CommandResult found = run({"xdotool", "search", "--onlyvisible", "--name", pattern});
  std::vector<WindowId> windows;
  // A non-zero exit is read as "no windows", so the output of a failed search is never parsed.
  std::istringstream lines(found.exit_code == 0 ? found.output : "");
  for (std::string line; std::getline(lines, line);) {
    // Each non-blank line is one window id as xdotool prints it.
    if (!line.empty()) windows.push_back(line);
  }
  return windows;
}

std::optional<WindowId> XDisplay::wait_for_window(const std::string& title,
                                                  std::chrono::milliseconds timeout) const {
  std::vector<WindowId> found;
  // The assignment inside the check keeps the last search result after the wait; if the timeout
  // passes first, found is empty.
  wait_until([&] { return !(found = search(exactly(title))).empty(); }, timeout);
  if (found.empty()) return std::nullopt;
  return found.front();
}

bool XDisplay::wait_until_closed(const WindowId& window, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        // "." matches any non-empty title, so a visible window with an empty title is never listed
        // and counts as closed.
        const std::vector<WindowId> visible = search(".");
        return std::find(visible.begin(), visible.end(), window) == visible.end();
      },
      timeout);
}

bool XDisplay::ask_to_close(const WindowId& window) const {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(name_.c_str(), nullptr), xcb_disconnect);
  // xcb_connect returns a connection object even when it fails, so the error state has to be
  // checked; the unique_ptr disconnects on every return.
  if (xcb_connection_has_error(connection.get())) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 makes data hold five 32-bit values: the protocol atom first, then a timestamp.
  message.format = 32;
  // The id must be decimal text; std::stoul throws on anything else.
  message.window = static_cast<xcb_window_t>(std::stoul(window));
  message.type = intern_atom(connection.get(), "WM_PROTOCOLS");
  message.data.data32[0] = intern_atom(connection.get(), "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // An empty event mask sends the event to the client that created the window, which is the one
  // that handles WM_DELETE_WINDOW.
  const xcb_void_cookie_t sent =
      xcb_send_event_checked(connection.get(), 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                             reinterpret_cast<const char*>(&message));
  const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
      xcb_request_check(connection.get(), sent), std::free);
  // True only means the server accepted the request; wait_until_closed tells whether the window
  // went away.
  return error == nullptr;
}

bool XDisplay::click(const WindowId& window, int x, int y) const {
  // A synchronous move waits for the pointer to arrive, which takes xdotool its whole time-out
  // when the pointer is there already (a second click on the same button): it starts from the
  // window's corner instead.
  return run({"xdotool", "mousemove", "--window", window, "0", "0", "mousemove", "--sync",
              "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
             .exit_code == 0;
}

bool XDisplay::keys(const WindowId& window, const std::vector<std::string>& combinations) const {
  std::vector<std::string> command = {"xdotool", "windowfocus", "--sync", window,
                                      "key",     "--delay",     "20"};
  // Each combination is its own argument to "key", typed with a 20 ms delay between them.
  command.insert(command.end(), combinations.begin(), combinations.end());
  return run(command).exit_code == 0;
}

bool XDisplay::type(const WindowId& window, const std::string& utf8_text) const {
  return run({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "50", utf8_text})
             .exit_code == 0;
}

bool XDisplay::set_clipboard(const std::string& utf8_text) {
  const std::filesystem::path file = log_folder_ / "clipboard.txt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // xclip reads it.
  std::ofstream(file, std::ios::binary) << utf8_text;
  clipboard_owner_ = ChildProcess({"xclip", "-quiet", "-selection", "clipboard", "-target",
                                   "UTF8_STRING", "-in", file.string()},
                                  {.environment = {display_variable()}});
  // Succeeds only when reading the clipboard back gives exactly this text within 10 s.
  return wait_until([&] { return clipboard() == utf8_text; }, 10s);
}

std::optional<std::string> XDisplay::clipboard() const {
  CommandResult read = run({"xclip", "-selection", "clipboard", "-target", "UTF8_STRING", "-out"});
  // Output is returned as it is, with nothing trimmed.
  if (read.exit_code != 0) return std::nullopt;
  return read.output;
}

}  // namespace tts_e2e
