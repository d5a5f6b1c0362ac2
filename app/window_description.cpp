#include "app/window_description.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int ROLES = static_cast<int>(ControlRole::copy_button) + 1;

// In tab order; the columns are role, kind, name, place (left, top, width, height), text, style
// and, for the drop-down list, its open height.
constexpr ControlDescription CONTROLS[] = {
    {ControlRole::prompt, ControlKind::label, "标签2", {40, 24, 128, 24}, "请输入文本最多300字"},
    {ControlRole::text_box, ControlKind::multi_line_edit_box, "编辑框1", {38, 56, 232, 88},
     "我是一只小小鸟", SUNKEN_BORDER | UNLIMITED_LENGTH},
    {ControlRole::synthesize_button, ControlKind::button, "按钮1", {310, 71, 90, 57}, "合成"},
    {ControlRole::voice_list, ControlKind::drop_down_list, "组合框1", {39, 160, 225, 20}, "", PLAIN,
     160},
    {ControlRole::address_caption, ControlKind::label, "标签1", {45, 204, 64, 24}, "MP3地址"},
    {ControlRole::address_box, ControlKind::edit_box, "编辑框2", {40, 233, 288, 23}, "",
     SUNKEN_BORDER | UNLIMITED_LENGTH},
    {ControlRole::play_button, ControlKind::button, "按钮3", {345, 234, 56, 24}, "播放"},
    {ControlRole::copy_button, ControlKind::button, "按钮2", {411, 234, 56, 24}, "复制"},
};

// main_window_control finds every role, and finds it once.
constexpr bool each_role_once() {
  for (int role = 0; role < ROLES; ++role) {
    const auto holds = [role](const ControlDescription& c) { return c.role == ControlRole(role); };
    if (std::count_if(std::begin(CONTROLS), std::end(CONTROLS), holds) != 1) return false;
  }
  return static_cast<int>(std::size(CONTROLS)) == ROLES;
}
static_assert(each_role_once(), "every control role must be described exactly once");

}  // namespace

constexpr WindowDescription MAIN_WINDOW{"语音合成工具", 475, 314, CONTROLS};

const ControlDescription& main_window_control(ControlRole role) {
  return *std::find_if(std::begin(CONTROLS), std::end(CONTROLS),
                       [role](const ControlDescription& c) { return c.role == role; });
}
