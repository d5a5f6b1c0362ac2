// The Windows program under 64-bit Wine on Xvfb, against the recording HTTPS server on the address
// compiled into its test build: the window as the system describes it (window_describer.exe, run
// beside it), a screenshot for people to look at, the request "合成" sends and "复制" reaching the
// X clipboard; the window at the densities of high-density screens, what screen readers read of
// it, the keyboard's way through it, and what typing into the voice list's field sends. Also the
// tests of the Win32 window-system operations, which need a display, and the fatal-error box of
// work beside a window. The programs come from the Windows build (TTS_WINDOWS_BUILD_DIR).
//
// Wine runs in a prefix of this test's own, in the build folder, made on the first run. Its Wine
// server is started inside the test's network namespace: the server makes the program's sockets,
// so one left over from elsewhere would connect them to another network's loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/voice_catalogue.h"
#include "platform/code_pages/codepage.h"
#include "platform/code_pages/unicode_text.h"
#include "scratch_folder.h"
#include "starting_request.h"
#include "tool_window.h"
#include "window_image.h"
#include "wine_prefix.h"

namespace {

using tts_e2e::PATIENCE;

const std::string CAPTION = "语音合成工具";
const std::string BOX_TITLE = "信息：";
constexpr int FATAL_EXIT_CODE = 255;  // exit code -1 as the parent sees it

// A control as the describer reports it.
struct Control {
  std::string window_class;
  int left, top, width, height;
  unsigned long style;
  std::string text;
};

// The main window as the describer reports it.
struct WindowFacts {
  int left = 0, top = 0, width = 0, height = 0;
  int client_left = 0, client_top = 0;  // relative to the outer corner
  unsigned long style = 0;
  std::string caption;
  std::map<int, Control> controls;  // by identifier
  int open_list_height = -1;
  int selection = -2;
  std::vector<std::string> items;
  int focus = -1;  // the identifier of the control with the keyboard focus; 0: none
};

// The voice list and the focus as they stand while the user works.
struct WindowState {
  bool dropped = false;
  int selection = -2;
  std::string field;
  int focus = -1;
};

// What a screen reader reads of the window (identifier 0) or a control: MSAA's role and name.
struct SpokenControl {
  long role = -1;
  std::string name;
  bool operator==(const SpokenControl&) const = default;
};

// The roles of MSAA a Windows screen reader announces for the window's kinds of control.
constexpr long CLIENT_ROLE = 10, STATIC_TEXT_ROLE = 41, PUSH_BUTTON_ROLE = 43, COMBO_BOX_ROLE = 46,
               TEXT_ROLE = 42;

// A length of the layout at `dpi` dots per inch, as the program scales it.
int at_dpi(int length, int dpi) { return (length * dpi + 48) / 96; }

WindowFacts parse_facts(const std::string& output) {
  WindowFacts facts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    // The text is the rest of the line after one space.
    const auto rest = [&words] {
      std::string text;
      words.get();
      std::getline(words, text);
      return text;
    };
    if (kind == "window") {
      int client_width, client_height;
      words >> facts.left >> facts.top >> facts.width >> facts.height >> facts.client_left >>
          facts.client_top >> client_width >> client_height >> std::hex >> facts.style >> std::dec;
      facts.caption = rest();
    } else if (kind == "control") {
      int id;
      Control control;
      words >> id >> control.window_class >> control.left >> control.top >> control.width >>
          control.height >> std::hex >> control.style >> std::dec;
      control.text = rest();
      facts.controls[id] = control;
    } else if (kind == "open-list") {
      words >> facts.open_list_height;
    } else if (kind == "selection") {
      words >> facts.selection;
    } else if (kind == "item") {
      int position;
      words >> position;
      facts.items.push_back(rest());
    } else if (kind == "focus") {
      words >> facts.focus;
    }
  }
  return facts;
}

struct IconPicture {
  unsigned long width = 0, height = 0;
  std::vector<unsigned long> pixels;  // ARGB
};

// The share of an icon's pixels that are opaque and clearly blue.
double blue_share(const IconPicture& icon) {
  const auto blue = std::count_if(icon.pixels.begin(), icon.pixels.end(), [](unsigned long argb) {
    const unsigned long alpha = argb >> 24 & 0xFF, red = argb >> 16 & 0xFF, b = argb & 0xFF;
    return alpha > 200 && b > red + 60;
  });
  return icon.pixels.empty() ? 0.0
                             : static_cast<double>(blue) / static_cast<double>(icon.pixels.size());
}

// The names the voice list offers: rows 1 to 47 of the program's voice table, as UTF-8.
std::vector<std::string> offered_voice_names() {
  const nlohmann::json table =
      nlohmann::json::parse(platform::utf16_to_utf8(platform::ansi_to_utf16(VOICE_TABLE_JSON)));
  std::vector<std::string> names;
  for (size_t row = 1; row < table.size(); ++row) names.push_back(table[row]["name"]);
  return names;
}

class WindowsProgramUnderWine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    windows_.stop_server();
    ASSERT_TRUE(windows_.prepare());
    set_dpi(96);  // whatever a test that stopped early left
  }

  // The screen's density the prefix's programs start with, in dots per inch (Wine reads it at each
  // start).
  void set_dpi(int dpi) const {
    ASSERT_EQ(windows_
                  .run({"reg", "add", R"(HKCU\Control Panel\Desktop)", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", std::to_string(dpi), "/f"})
                  .exit_code,
              0);
  }

  WindowState window_state() const {
    const tts_e2e::CommandResult described = windows_.run({TTS_WINDOW_DESCRIBER, "state"});
    WindowState state;
    std::istringstream lines(described.output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "list") {
        words >> state.dropped >> state.selection;
        words.get();
        std::getline(words, state.field);
      } else if (kind == "focus") {
        words >> state.focus;
      }
    }
    return state;
  }

  // The state once it is `wanted`, or as it stands when it has not become that in time: keys
  // reach the program a moment after they are typed.
  WindowState window_state_once(const std::function<bool(const WindowState&)>& wanted) const {
    WindowState state;
    tts_e2e::wait_until([&] { return wanted(state = window_state()); }, std::chrono::seconds(10));
    return state;
  }

  int focus_once_on(int expected) const {
    return window_state_once([expected](const WindowState& s) { return s.focus == expected; })
        .focus;
  }

  std::map<int, SpokenControl> spoken_controls() const {
    const tts_e2e::CommandResult described = windows_.run({TTS_WINDOW_DESCRIBER, "names"});
    std::map<int, SpokenControl> spoken;
    std::istringstream lines(described.output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind;
      int id;
      SpokenControl control;
      words >> kind >> id >> control.role;
      words.get();
      std::getline(words, control.name);
      if (kind == "name") spoken[id] = control;
    }
    return spoken;
  }

  // The voice the next request carries, once "合成" has sent it: from the recorded form body.
  std::string voice_sent_by_synthesis(const WindowFacts& facts, bool list_open) {
    const std::size_t before = recorder_.requests().size();
    // An open list takes the first click anywhere else to close itself.
    if (list_open) {
      EXPECT_TRUE(click(facts, 310 + 45, 71 + 28));
    }
    EXPECT_TRUE(click(facts, 310 + 45, 71 + 28));
    if (!tts_e2e::wait_until([&] { return recorder_.requests().size() > before; }, PATIENCE)) {
      return "(nothing sent)";
    }
    const std::string body = recorder_.requests().back().body;
    const std::size_t start = body.find("voice=") + 6;
    return body.substr(start, body.find('&', start) - start);
  }

  // Starts the program and waits for its window.
  bool start_program() {
    program_ = windows_.start({TTS_WINDOWS_PROGRAM}, log_path());
    window_ = display_.wait_for_window(CAPTION, PATIENCE);
    return window_.has_value();
  }

  void TearDown() override {
    if (HasFailure()) {
      int n = 0;
      for (const tts_test::RecordedRequest& request : recorder_.requests()) {
        std::ofstream(folder_.path() / ("request-" + std::to_string(++n) + ".http")) << request.raw;
      }
    }
    program_.stop();
    windows_.stop_server();
  }

  std::string log() const {
    std::ifstream file(log_path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path log_path() const { return folder_.path() / "tts-tool.log"; }

  WindowFacts describe_window() const {
    const tts_e2e::CommandResult described = windows_.run({TTS_WINDOW_DESCRIBER});
    EXPECT_EQ(described.exit_code, 0) << "the describer found no window";
    return parse_facts(described.output);
  }

  // The text of the program's message box, once one shows; it is closed with Return.
  std::optional<std::string> read_box() const {
    const std::optional<tts_e2e::WindowId> box = display_.wait_for_window(BOX_TITLE, PATIENCE);
    const tts_e2e::CommandResult described = windows_.run({TTS_WINDOW_DESCRIBER, "box"});
    if (!box || described.exit_code != 0 || !described.output.starts_with("box ")) {
      return std::nullopt;
    }
    std::string text = described.output.substr(4);
    if (text.ends_with('\n')) text.pop_back();
    if (!display_.keys(*box, {"Return"}) || !display_.wait_until_closed(*box, PATIENCE)) {
      return std::nullopt;
    }
    return text;
  }

  // The window's icons as the window manager reads them (_NET_WM_ICON): each is its width, its
  // height and its pixels as ARGB, row by row.
  std::vector<IconPicture> window_icons() const {
    const tts_e2e::CommandResult property =
        tts_e2e::run_command({"xprop", "-id", *window_, "-notype", "32c", "_NET_WM_ICON"},
                             {display_.display_variable()});
    std::istringstream numbers(property.output.substr(property.output.find('=') + 1));
    std::vector<unsigned long> values;
    for (unsigned long value; numbers >> value; numbers.ignore(1, ',')) values.push_back(value);
    std::vector<IconPicture> icons;
    for (std::size_t at = 0; at + 2 <= values.size();) {
      IconPicture icon{values[at], values[at + 1], {}};
      at += 2;
      if (values.size() - at < icon.width * icon.height) break;
      icon.pixels.assign(
          values.begin() + static_cast<std::ptrdiff_t>(at),
          values.begin() + static_cast<std::ptrdiff_t>(at + icon.width * icon.height));
      at += icon.pixels.size();
      icons.push_back(std::move(icon));
    }
    return icons;
  }

  // The address box's text once it is `expected`, or as it stands when it has not become that
  // within the test's patience.
  std::string address_box_once_it_shows(const std::string& expected) const {
    std::string shown;
    tts_e2e::wait_until([&] { return (shown = describe_window().controls[106].text) == expected; },
                        PATIENCE);
    return shown;
  }

  // A click inside the client area, whose corner the describer gave.
  bool click(const WindowFacts& facts, int x, int y) const {
    return display_.click(*window_, facts.client_left + x, facts.client_top + y);
  }

  // Opens the voice list with a click on its arrow.
  bool open_list(const WindowFacts& facts) const {
    return click(facts, 39 + 225 - 9, 160 + 10) &&
           tts_e2e::wait_until([&] { return window_state().dropped; }, PATIENCE);
  }

  // Saves what the screen shows of the window where people can find it after the test.
  void save_screenshot(const std::string& name) const {
    const std::optional<tts_e2e::WindowImage> image = tts_e2e::capture_window(display_, *window_);
    ASSERT_TRUE(image);
    const std::filesystem::path folder = TTS_E2E_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(tts_e2e::save_png(*image, folder / name));
    std::cout << "screenshot: " << (folder / name).string() << std::endl;
  }

  tts_test::ScratchFolder folder_{"tts-e2e", tts_test::ScratchFolder::made};
  tts_e2e::XDisplay display_{folder_.path()};
  tts_test::HttpsRecorder recorder_{18443};  // the test build posts to localhost:18443
  tts_e2e::WinePrefix windows_{TTS_WINE_PREFIX, TTS_WINE_HOME, display_};
  tts_e2e::ChildProcess program_;
  std::optional<tts_e2e::WindowId> window_;
};

TEST_F(WindowsProgramUnderWine, TheWin32WindowSystemOperationsPassTheirTests) {
  const tts_e2e::CommandResult run = windows_.run({TTS_WINDOW_SYSTEM_TEST});
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

// Two fatal errors on threads beside the window: one box, owned by the window and modal to it
// (the window takes no input meanwhile), and exit code -1 once the box is closed.
TEST_F(WindowsProgramUnderWine, AFatalErrorBesideTheWindowShowsOneBoxOverItAndEndsWithMinusOne) {
  program_ = windows_.start({TTS_FATAL_ERROR_BESIDE_WINDOW}, log_path());
  const std::optional<tts_e2e::WindowId> box = display_.wait_for_window("错误", PATIENCE);
  ASSERT_TRUE(box.has_value()) << log();
  EXPECT_EQ(windows_.run({TTS_WINDOW_DESCRIBER, "fatal"}).output, "fatal 1 1 0\n");
  ASSERT_TRUE(display_.keys(*box, {"Return"}));
  EXPECT_EQ(program_.wait_for_exit(PATIENCE), FATAL_EXIT_CODE) << log();
}

TEST_F(WindowsProgramUnderWine, TheWindowSynthesisAndClipboardWorkAsOnLinux) {
  ASSERT_TRUE(start_program()) << log();
  const WindowFacts facts = describe_window();
  save_screenshot("wine-window.png");

  // Outer size 475 x 314, centred on the 1024 x 768 screen; caption, system menu and minimise
  // button; no resizing frame and no maximise button.
  EXPECT_EQ(facts.caption, CAPTION);
  EXPECT_EQ(facts.width, 475);
  EXPECT_EQ(facts.height, 314);
  EXPECT_EQ(facts.left, (1024 - 475) / 2);
  EXPECT_EQ(facts.top, (768 - 314) / 2);
  constexpr unsigned long CAPTION_STYLE = 0xC00000, SYSTEM_MENU = 0x80000, RESIZING_FRAME = 0x40000,
                          MINIMISE_BOX = 0x20000, MAXIMISE_BOX = 0x10000;
  EXPECT_EQ(
      facts.style & (CAPTION_STYLE | SYSTEM_MENU | RESIZING_FRAME | MINIMISE_BOX | MAXIMISE_BOX),
      CAPTION_STYLE | SYSTEM_MENU | MINIMISE_BOX);

  // The program's own icon at the two sizes the system asks for (title bar, Alt+Tab), as Wine
  // hands them to the desktop: mostly the drawing's blue tile, where the system's icon for any
  // program has hardly any blue.
  const std::vector<IconPicture> icons = window_icons();
  ASSERT_EQ(icons.size(), 2u);
  for (const IconPicture& icon : icons) {
    SCOPED_TRACE(icon.width);
    EXPECT_TRUE(icon.width == icon.height && (icon.width == 32 || icon.width == 16));
    EXPECT_GT(blue_share(icon), 0.3);
  }

  // The eight controls at their places, with their texts as the window starts.
  const std::map<int, Control> expected = {
      {101, {"Static", 40, 24, 128, 24, 0, "请输入文本最多300字"}},
      {102, {"Edit", 38, 56, 232, 88, 0, "我是一只小小鸟"}},
      {103, {"Button", 310, 71, 90, 57, 0, "合成"}},
      {104, {"ComboBox", 39, 160, 225, 20, 0, "温柔女声-通用场景-若兮"}},
      {105, {"Static", 45, 204, 64, 24, 0, "MP3地址"}},
      {106, {"Edit", 40, 233, 288, 23, 0, ""}},
      {107, {"Button", 345, 234, 56, 24, 0, "播放"}},
      {108, {"Button", 411, 234, 56, 24, 0, "复制"}},
  };
  EXPECT_EQ(facts.controls.size(), expected.size());
  for (const auto& [id, want] : expected) {
    SCOPED_TRACE(want.text);
    const auto found = facts.controls.find(id);
    ASSERT_NE(found, facts.controls.end());
    const Control& got = found->second;
    EXPECT_EQ(got.window_class, want.window_class);
    EXPECT_EQ((std::vector<int>{got.left, got.top, got.width, got.height}),
              (std::vector<int>{want.left, want.top, want.width, want.height}));
    EXPECT_EQ(got.text, want.text);
  }
  constexpr unsigned long MULTI_LINE = 0x4, DROP_DOWN_KIND = 0x3, DROP_DOWN = 0x2, SORTED = 0x100;
  EXPECT_EQ(facts.controls.at(102).style & MULTI_LINE, MULTI_LINE);
  EXPECT_EQ(facts.controls.at(106).style & MULTI_LINE, 0u);
  EXPECT_EQ(facts.controls.at(104).style & (DROP_DOWN_KIND | SORTED), DROP_DOWN);

  // The voice list: the 47 names in the table's order, the second selected, 160 px when open.
  EXPECT_EQ(facts.items, offered_voice_names());
  EXPECT_EQ(facts.items.size(), 47u);
  EXPECT_EQ(facts.selection, 1);
  EXPECT_EQ(facts.open_list_height, 160);

  // "合成" posts the same request as the Linux program; WinHTTP adds its Connection header.
  const std::string address = "https://localhost:18443/audio/first.mp3";
  recorder_.set_default_answer({.header_lines = {"Content-Type: application/json"},
                                .body = R"({"code":0,"data":")" + address + R"("})"});
  ASSERT_TRUE(click(facts, 310 + 45, 71 + 28));
  ASSERT_TRUE(tts_e2e::wait_until([&] { return !recorder_.requests().empty(); }, PATIENCE))
      << log();
  ASSERT_EQ(recorder_.requests().size(), 1u);
  tts_e2e::expect_starting_request(recorder_.requests().front(),
                                   {"Host", "Content-Length", "Connection"});
  EXPECT_EQ(address_box_once_it_shows(address), address);
  save_screenshot("wine-window-after-synthesis.png");

  // "复制": the address on the X clipboard, then the box that says so.
  ASSERT_TRUE(click(facts, 411 + 28, 234 + 12));
  EXPECT_EQ(read_box(), "复制成功");
  EXPECT_EQ(display_.clipboard(), address);

  // "播放": Wine's shell hands a web address to the desktop's opener.
  ASSERT_TRUE(click(facts, 345 + 28, 234 + 12));
  EXPECT_TRUE(tts_e2e::wait_until(
      [&] { return windows_.opened() == std::vector<std::string>{address}; }, PATIENCE))
      << "opened: " << testing::PrintToString(windows_.opened());

  // A service that answers with another kind of address gets it shown, but "播放" does not open
  // it, though the shell would hand it to the opener too.
  const std::string other_address = "ftp://localhost/first.mp3";
  recorder_.set_default_answer({.header_lines = {"Content-Type: application/json"},
                                .body = R"({"code":0,"data":")" + other_address + R"("})"});
  ASSERT_TRUE(click(facts, 310 + 45, 71 + 28));
  ASSERT_EQ(address_box_once_it_shows(other_address), other_address);
  ASSERT_TRUE(click(facts, 345 + 28, 234 + 12));
  ASSERT_TRUE(click(facts, 411 + 28, 234 + 12));  // the box of "复制" shows that the click came
  EXPECT_EQ(read_box(), "复制成功");
  // An opening takes Wine's browser program and a shell: well under the time given here.
  EXPECT_FALSE(
      tts_e2e::wait_until([&] { return windows_.opened().size() > 1; }, std::chrono::seconds(5)))
      << "opened: " << testing::PrintToString(windows_.opened());

  // Closing the window ends the program normally.
  ASSERT_TRUE(display_.ask_to_close(*window_));
  EXPECT_EQ(program_.wait_for_exit(PATIENCE), 0) << log();
}

TEST_F(WindowsProgramUnderWine, TheWindowIsLaidOutAtTheScreensDensity) {
  for (const int dpi : {120, 144, 168, 192}) {
    SCOPED_TRACE(dpi);
    set_dpi(dpi);
    ASSERT_TRUE(start_program()) << log();
    const WindowFacts facts = describe_window();
    save_screenshot("wine-dpi-" + std::to_string(dpi) + ".png");
    // The client area the description leaves at 96 dpi (469 x 289 inside Wine's frame), scaled.
    const std::vector<int> client{facts.width - 2 * facts.client_left,
                                  facts.height - facts.client_top - facts.client_left};
    EXPECT_EQ(client, (std::vector<int>{at_dpi(469, dpi), at_dpi(289, dpi)}));
    struct Place {
      int left, top, width, height;
    };
    const std::map<int, Place> places = {
        {101, {40, 24, 128, 24}},  {102, {38, 56, 232, 88}},  {103, {310, 71, 90, 57}},
        {104, {39, 160, 225, 20}}, {105, {45, 204, 64, 24}},  {106, {40, 233, 288, 23}},
        {107, {345, 234, 56, 24}}, {108, {411, 234, 56, 24}},
    };
    for (const auto& [id, place] : places) {
      SCOPED_TRACE(id);
      const Control& got = facts.controls.at(id);
      EXPECT_EQ((std::vector<int>{got.left, got.top, got.width, got.height}),
                (std::vector<int>{at_dpi(place.left, dpi), at_dpi(place.top, dpi),
                                  at_dpi(place.width, dpi), at_dpi(place.height, dpi)}));
    }
    EXPECT_EQ(facts.open_list_height, at_dpi(160, dpi));
    program_.stop();
  }
}

TEST_F(WindowsProgramUnderWine, ScreenReadersReadTheWindowAndEachControlByItsName) {
  ASSERT_TRUE(start_program()) << log();
  const std::map<int, SpokenControl> spoken = spoken_controls();
  // Edit boxes by the labels right before them, the rest by their captions.
  const std::map<int, std::string> names = {
      {0, CAPTION},
      {101, "请输入文本最多300字"},
      {102, "请输入文本最多300字"},
      {103, "合成"},
      {105, "MP3地址"},
      {106, "MP3地址"},
      {107, "播放"},
      {108, "复制"},
  };
  for (const auto& [id, name] : names) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(spoken.contains(id));
    EXPECT_EQ(spoken.at(id).name, name);
  }
  EXPECT_EQ(spoken.at(102).role, TEXT_ROLE);
  EXPECT_EQ(spoken.at(106).role, TEXT_ROLE);
  // Windows gives labels, buttons and lists roles of their own; Wine only the edit boxes.
  const std::map<int, long> roles = {
      {101, STATIC_TEXT_ROLE}, {103, PUSH_BUTTON_ROLE}, {104, COMBO_BOX_ROLE}};
  for (const auto& [id, role] : roles) {
    if (spoken.at(id).role == CLIENT_ROLE) {
      std::cout << "not checked under Wine: the role of control " << id
                << " (Wine's accessibility layer gives the window's client role)" << std::endl;
    } else {
      EXPECT_EQ(spoken.at(id).role, role) << id;
    }
  }
}

TEST_F(WindowsProgramUnderWine, TheVoiceListIsCalledByItsSpokenName) {
  ASSERT_TRUE(start_program()) << log();
  const SpokenControl voices = spoken_controls()[104];
  if (voices.name == "温柔女声-通用场景-若兮") {
    GTEST_SKIP() << "Wine's accessibility layer ignores the annotations that name the voice list "
                    "(IAccPropServices) and reads its current text";
  }
  EXPECT_EQ(voices.name, "发音人列表");
}

TEST_F(WindowsProgramUnderWine, TheKeyboardGoesEverywhereAndTheFocusComesBackAfterASynthesis) {
  ASSERT_TRUE(start_program()) << log();
  // Tab through the controls in the table's order, out of the text box too, and round again.
  for (const int id : {102, 103, 104, 106, 107, 108, 102}) {
    ASSERT_TRUE(display_.keys(*window_, {"Tab"}));
    EXPECT_EQ(focus_once_on(id), id);
  }
  ASSERT_TRUE(display_.keys(*window_, {"shift+Tab"}));
  EXPECT_EQ(focus_once_on(108), 108);

  // Ctrl+Tab types a tab in the text box, which keeps the focus.
  ASSERT_TRUE(display_.keys(*window_, {"Tab", "End", "ctrl+Tab"}));
  EXPECT_EQ(focus_once_on(102), 102);
  std::string text;
  tts_e2e::wait_until([&] { return (text = describe_window().controls[102].text).ends_with('\t'); },
                      std::chrono::seconds(10));
  EXPECT_EQ(text, "我是一只小小鸟\t");
  ASSERT_TRUE(display_.keys(*window_, {"BackSpace"}));

  // Space on 合成: the address comes, and the focus is on 合成 again.
  const std::string address = "https://localhost:18443/audio/keyboard.mp3";
  recorder_.set_default_answer({.header_lines = {"Content-Type: application/json"},
                                .body = R"({"code":0,"data":")" + address + R"("})"});
  ASSERT_TRUE(display_.keys(*window_, {"Tab", "space"}));
  EXPECT_EQ(address_box_once_it_shows(address), address);
  EXPECT_EQ(focus_once_on(103), 103);
  ASSERT_EQ(recorder_.requests().size(), 1u);
  EXPECT_TRUE(recorder_.requests()[0].body.starts_with("value=我是一只小小鸟&voice=Ruoxi&"));
}

// Typing into the field never sends what was typed: text that matches no voice leaves the list
// without a selection, and 合成 sends Xiaoyun, with the list closed or open. A prefix of a voice's
// name typed while the list is open is the native list's own business: it selects the first voice
// that starts with it, and closing the list with a key keeps that.
TEST_F(WindowsProgramUnderWine,
       TextTypedIntoTheVoiceFieldSendsXiaoyunUnlessTheOpenListChoseAVoice) {
  ASSERT_TRUE(start_program()) << log();
  const WindowFacts facts = describe_window();
  recorder_.set_default_answer({.header_lines = {"Content-Type: application/json"},
                                .body = R"({"code":0,"data":"https://x.invalid/a.mp3"})"});

  ASSERT_TRUE(click(facts, 39 + 60, 160 + 10));
  ASSERT_TRUE(display_.keys(*window_, {"ctrl+a", "x", "y", "z"}));
  WindowState state = window_state_once([](const WindowState& s) { return s.field == "xyz"; });
  EXPECT_FALSE(state.dropped);
  EXPECT_EQ(state.field, "xyz");
  EXPECT_EQ(state.selection, -1);
  EXPECT_EQ(voice_sent_by_synthesis(facts, false), "Xiaoyun");

  ASSERT_TRUE(open_list(facts));
  ASSERT_TRUE(display_.keys(*window_, {"ctrl+a", "a", "b", "c"}));
  state = window_state_once([](const WindowState& s) { return s.field == "abc"; });
  EXPECT_TRUE(state.dropped);
  EXPECT_EQ(state.field, "abc");
  EXPECT_EQ(state.selection, -1);
  EXPECT_EQ(voice_sent_by_synthesis(facts, true), "Xiaoyun");

  // A prefix typed with the list closed selects nothing either.
  ASSERT_TRUE(click(facts, 39 + 60, 160 + 10));
  ASSERT_TRUE(display_.keys(*window_, {"ctrl+a"}));
  ASSERT_TRUE(display_.type(*window_, "英音女声"));
  EXPECT_EQ(window_state_once([](const WindowState& s) { return s.field == "英音女声"; }).selection,
            -1);
  EXPECT_EQ(voice_sent_by_synthesis(facts, false), "Xiaoyun");

  // With the list open it selects "英音女声-英文场景-Emily-仅支持英语" (list position 31); the
  // field mostly keeps the prefix, but Wine at times writes the whole name there when the keys
  // come slowly, so only the prefix is held to. Return closes the list and keeps the selection.
  ASSERT_TRUE(open_list(facts));
  ASSERT_TRUE(display_.keys(*window_, {"ctrl+a"}));
  ASSERT_TRUE(display_.type(*window_, "英音女声"));
  // Wine selects as soon as the typed text is unambiguous, before the last key reaches the field,
  // so wait for both.
  state = window_state_once(
      [](const WindowState& s) { return s.selection == 31 && s.field.starts_with("英音女声"); });
  EXPECT_TRUE(state.field.starts_with("英音女声")) << state.field;
  EXPECT_EQ(state.selection, 31);
  ASSERT_TRUE(display_.keys(*window_, {"Return"}));
  state = window_state_once([](const WindowState& s) { return !s.dropped; });
  EXPECT_FALSE(state.dropped);
  EXPECT_EQ(state.selection, 31);
  EXPECT_EQ(voice_sent_by_synthesis(facts, false), "Emily");
}

}  // namespace
