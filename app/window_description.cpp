/*
 * Holds the main window's eight controls as a compile-time table in tab order, which both front
 * ends walk to build the window. Two static_asserts check the table: each role appears exactly
 * once, and each control gets exactly one screen-reader name. main_window_control relies on the
 * first of these checks to look a control up by role without testing for a miss.
 */
#include "app/window_description.h"

#include <algorithm>
#include <iterator>

namespace {

// This counts the roles on the rule that copy_button is the last enumerator and the values run
// from 0 with no gaps. A role added after copy_button would escape each_role_once.
constexpr int ROLES = static_cast<int>(ControlRole::copy_button) + 1;

// In tab order.
constexpr ControlDescription CONTROLS[] = {
    {.role = ControlRole::prompt,
     .kind = ControlKind::label,
     .name = "标签2",
     .place = {40, 24, 128, 24},
     .text = "请输入文本最多300字",
     .names = ControlRole::text_box},
    {.role = ControlRole::text_box,
     .kind = ControlKind::multi_line_edit_box,
     .name = "编辑框1",
     .place = {38, 56, 232, 88},
     .text = "我是一只小小鸟",
     .style = SUNKEN_BORDER | UNLIMITED_LENGTH},
    {.role = ControlRole::synthesize_button,
     .kind = ControlKind::button,
     .name = "按钮1",
     .place = {310, 71, 90, 57},
     .text = "合成"},
    {.role = ControlRole::voice_list,
     .kind = ControlKind::drop_down_list,
     .name = "组合框1",
     .place = {39, 160, 225, 20},
     .text = "",
     .open_height = 160,
     .spoken_name = "发音人列表"},
    {.role = ControlRole::address_caption,
     .kind = ControlKind::label,
     .name = "标签1",
     .place = {45, 204, 64, 24},
     .text = "MP3地址",
     .names = ControlRole::address_box},
    {.role = ControlRole::address_box,
     .kind = ControlKind::edit_box,
     .name = "编辑框2",
     .place = {40, 233, 288, 23},
     .text = "",
     .style = SUNKEN_BORDER | UNLIMITED_LENGTH},
    {.role = ControlRole::play_button,
     .kind = ControlKind::button,
     .name = "按钮3",
     .place = {345, 234, 56, 24},
     .text = "播放"},
    {.role = ControlRole::copy_button,
     .kind = ControlKind::button,
     .name = "按钮2",
     .place = {411, 234, 56, 24},
     .text = "复制"},
};

// main_window_control finds every role, and finds it once.
constexpr bool each_role_once() {
  for (int role = 0; role < ROLES; ++role) {
    const auto holds = [role](const ControlDescription& c) { return c.role == ControlRole(role); };
    // A count of zero would leave main_window_control's search without a match. A count of two
    // would make the later entry unreachable by role.
    if (std::count_if(std::begin(CONTROLS), std::end(CONTROLS), holds) != 1) return false;
  }
  // Once every role is found once, an equal size also rules out an entry whose role lies outside 0
  // to ROLES - 1.
  return static_cast<int>(std::size(CONTROLS)) == ROLES;
}
static_assert(each_role_once(), "every control role must be described exactly once");

// Every control a screen reader can reach has a name: a button its caption, an edit box or a list
// the label right before it or a spoken name. Only labels name, and only the control after them.
constexpr bool every_control_named() {
  for (std::size_t at = 0; at < std::size(CONTROLS); ++at) {
    const ControlDescription& control = CONTROLS[at];
    const bool is_label = control.kind == ControlKind::label;
    // `names` is set on every label and on nothing else.
    if (control.names.has_value() != is_label) return false;
    // A label as the last entry fails, because nothing follows it to be named.
    if (is_label && (at + 1 == std::size(CONTROLS) || CONTROLS[at + 1].role != *control.names)) {
      return false;
    }
    // A nullopt `names` never equals a role. So at index 3 the voice list, which follows the
    // synthesize button, counts as unlabelled.
    const bool labelled = at > 0 && CONTROLS[at - 1].names == control.role;
    const bool captioned = control.kind == ControlKind::button && control.text[0] != '\0';
    // A control without a caption needs a label or a spoken name, but not both. The text box is
    // labelled with no spoken name and passes. The voice list is unlabelled with a spoken name and
    // passes. A captioned button skips this test.
    if (!is_label && !captioned && labelled == (control.spoken_name != nullptr)) return false;
  }
  return true;
}
static_assert(every_control_named(),
              "each control needs one name: a caption, the label before it or a spoken name");

}  // namespace

constexpr WindowDescription MAIN_WINDOW{"语音合成工具", 475, 314, CONTROLS};

const ControlDescription& main_window_control(ControlRole role) {
  // The result is dereferenced unchecked, which is sound only because each_role_once is asserted
  // above.
  return *std::find_if(std::begin(CONTROLS), std::end(CONTROLS),
                       [role](const ControlDescription& c) { return c.role == role; });
}
