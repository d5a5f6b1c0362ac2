// The real program's voice list under Xvfb: what typing into its field does to the voice sent, the
// ways of choosing a voice again, and the list's height when open, as X measures it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_against_recorder.h"

namespace {

using tts_e2e::Control;
using tts_e2e::FIXED_FIELDS;
using tts_e2e::PATIENCE;
using tts_e2e::ToolAgainstRecorder;
using tts_e2e::WindowId;

const std::string MAIN_TITLE = "语音合成工具";
const std::string FIRST_NAME = "标准男声-通用场景-小刚";  // list position 0, "Xiaogang"

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

std::optional<Geometry> geometry_of(const tts_e2e::XDisplay& display, const WindowId& window) {
  const tts_e2e::CommandResult shell = tts_e2e::run_command(
      {"xdotool", "getwindowgeometry", "--shell", window}, {display.display_variable()});
  if (shell.exit_code != 0) return std::nullopt;
  std::map<std::string, int> values;
  std::istringstream lines(shell.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Lines without "=" are skipped; a key the output lacks reads as 0 through the map's default,
    // and a value that is not a number makes stoi throw.
    values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
  }
  return Geometry{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The program's one visible window besides its main window: the open list.
std::optional<WindowId> open_list(const tts_e2e::XDisplay& display, const WindowId& main) {
  std::optional<WindowId> list;
  tts_e2e::wait_until(
      [&] {
        const tts_e2e::CommandResult found =
            tts_e2e::run_command({"xdotool", "search", "--onlyvisible", "--class", "tts-tool"},
                                 {display.display_variable()});
        // A failed search counts as no window found, so the search is retried until PATIENCE runs
        // out.
        std::istringstream lines(found.exit_code == 0 ? found.output : "");
        for (std::string line; std::getline(lines, line);) {
          // When several other windows show, the last one listed wins.
          if (!line.empty() && line != main) list = line;
        }
        return list.has_value();
      },
      PATIENCE);
  // Nothing when no second window appeared within PATIENCE.
  return list;
}

class VoiceList : public ToolAgainstRecorder {
 protected:
  void SetUp() override {
    ToolAgainstRecorder::SetUp();
    // An assertion failing in the base SetUp only returns from that function, so this check stops
    // the fixture from going on.
    if (HasFatalFailure()) return;
    // A window that never appears becomes the empty id, which the assertion below reports.
    main_ = display_.wait_for_window(MAIN_TITLE, PATIENCE).value_or("");
    ASSERT_FALSE(main_.empty());
  }

  // Opens the list with a click on its arrow.
  std::optional<WindowId> open() {
    // The point is 9 pixels inside the right end of the 225-pixel field that starts 39 pixels in,
    // at x 255, and 10 pixels down the 20-pixel field that starts at 160, at y 170.
    if (!display_.click(main_, 39 + 225 - 9, 160 + 10)) return std::nullopt;
    return open_list(display_, main_);
  }

  WindowId main_;
};

TEST_F(VoiceList, TypingIntoTheFieldSendsXiaoyunUntilAVoiceIsChosenAgain) {
  struct Step {
    const char* name;
    std::function<bool()> act;
    std::string voice;  // sent by 合成 afterwards
  };
  const Step steps[] = {
      {"the first voice chosen with the keys", [&] { return tool_->choose_voice(0) == FIRST_NAME; },
       "Xiaogang"},
      {"a character deleted from its name",
       [&] {
         return tool_->type_into(Control::voice_list, {"End", "BackSpace"});
       },
       "Xiaoyun"},
      {"the last voice chosen with the keys",
       [&] { return tool_->choose_voice(46) == "美语女声-文学场景-Annie-仅支持英语"; }, "Annie"},
      // The field's text is never compared with the names: pasting one chooses nothing.
      {"the first voice's name pasted",
       [&] {
         return display_.set_clipboard(FIRST_NAME) &&
                tool_->type_into(Control::voice_list, {"ctrl+a", "ctrl+v"});
       },
       "Xiaoyun"},
      {"Down from no voice", [&] { return tool_->type_into(Control::voice_list, {"Down"}); },
       "Xiaogang"},
      {"letters typed over the name",
       [&] {
         return tool_->type_into(Control::voice_list, {"ctrl+a", "x", "y"});
       },
       "Xiaoyun"},
      {"the first row of the open list clicked",
       [&] {
         const std::optional<WindowId> list = open();
         // Waiting for the list to close makes sure the click has chosen the row before the next
         // synthesis.
         return list && display_.click(*list, 20, 8) && display_.wait_until_closed(*list, PATIENCE);
       },
       "Xiaogang"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.act()) << tool_->log();
    // Each step ends in a synthesis, so the voice in its request shows what that step left chosen.
    const auto request = synthesize_successfully("https://x.invalid/" + step.voice + ".mp3");
    ASSERT_TRUE(request) << tool_->log();
    // Only the voice differs between the steps; the text and the fixed fields stay the same.
    EXPECT_EQ(request->body, "value=我是一只小小鸟&voice=" + step.voice + FIXED_FIELDS);
  }
}

TEST_F(VoiceList, OpenItIs160PixelsTallFromTheFieldsTopToTheListsBottom) {
  const std::optional<Geometry> window = geometry_of(display_, main_);
  ASSERT_TRUE(window);
  const std::optional<WindowId> list = open();
  ASSERT_TRUE(list) << "the list did not open";
  const std::optional<Geometry> open = geometry_of(display_, *list);
  ASSERT_TRUE(open);
  const int field_top = window->y + 160;
  // The list's bottom is measured from the field's top: with the window at y 100, the field top is
  // 260, a list at 280 with height 140 gives 280 + 140 - 260 = 160.
  EXPECT_EQ(open->y + open->height - field_top, 160);
  EXPECT_EQ(open->y, field_top + 20);  // right below the 20 pixels of the closed field
  EXPECT_EQ(open->x, window->x + 39);
  EXPECT_EQ(open->width, 225);
  // Escape closes the list without choosing, and the wait confirms it went.
  ASSERT_TRUE(display_.keys(*list, {"Escape"}));
  EXPECT_TRUE(display_.wait_until_closed(*list, PATIENCE));
}

}  // namespace
