// The Windows program under 64-bit Wine on Xvfb, against the recording HTTPS server on the address
// compiled into its test build: the window as the system describes it (window_describer.exe, run
// beside it), a screenshot for people to look at, the request "合成" sends and "复制" reaching the
// X clipboard. Also the tests of the Win32 window-system operations, which need a display. The
// programs come from the Windows build (TTS_WINDOWS_BUILD_DIR).
//
// Wine runs in a prefix of this test's own, in the build folder, made on the first run. Its Wine
// server is started inside the test's network namespace: the server makes the program's sockets,
// so one left over from elsewhere would connect them to another network's loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
};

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
  return icon.pixels.empty() ? 0.0 : static_cast<double>(blue) / icon.pixels.size();
}

// The names the voice list offers: rows 1 to 47 of the program's voice table, as UTF-8.
std::vector<std::string> offered_voice_names() {
  const nlohmann::json table = nlohmann::json::parse(
      platform::utf16_to_utf8(platform::ansi_to_utf16(VOICE_TABLE_JSON)));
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
      icon.pixels.assign(values.begin() + static_cast<std::ptrdiff_t>(at),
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
  EXPECT_EQ(facts.style & (CAPTION_STYLE | SYSTEM_MENU | RESIZING_FRAME | MINIMISE_BOX | MAXIMISE_BOX),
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
  recorder_.set_default_answer(
      {.header_lines = {"Content-Type: application/json"},
       .body = R"({"code":0,"data":")" + address + R"("})"});
  ASSERT_TRUE(click(facts, 310 + 45, 71 + 28));
  ASSERT_TRUE(tts_e2e::wait_until([&] { return !recorder_.requests().empty(); }, PATIENCE)) << log();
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
  recorder_.set_default_answer(
      {.header_lines = {"Content-Type: application/json"},
       .body = R"({"code":0,"data":")" + other_address + R"("})"});
  ASSERT_TRUE(click(facts, 310 + 45, 71 + 28));
  ASSERT_EQ(address_box_once_it_shows(other_address), other_address);
  ASSERT_TRUE(click(facts, 345 + 28, 234 + 12));
  ASSERT_TRUE(click(facts, 411 + 28, 234 + 12));  // the box of "复制" shows that the click came
  EXPECT_EQ(read_box(), "复制成功");
  // An opening takes Wine's browser program and a shell: well under the time given here.
  EXPECT_FALSE(tts_e2e::wait_until([&] { return windows_.opened().size() > 1; },
                                   std::chrono::seconds(5)))
      << "opened: " << testing::PrintToString(windows_.opened());

  // Closing the window ends the program normally.
  ASSERT_TRUE(display_.ask_to_close(*window_));
  EXPECT_EQ(program_.wait_for_exit(PATIENCE), 0) << log();
}

}  // namespace
