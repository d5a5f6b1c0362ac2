// The JSON syntax check, fed any bytes. What it accepts stays accepted inside an array, inside an
// object and between blanks, one level deeper or at the same depth; a container it accepts is
// refused without its closing bracket; a refusal carries no shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_check.h"
#include "json/json_syntax.h"

namespace {

using fuzz::require;

bool same_shape(const JsonTextShape& a, const JsonTextShape& b) {
  return a.valid == b.valid && a.is_string == b.is_string && a.depth == b.depth;
}

std::size_t brackets_in(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '[' || c == '{'; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const JsonTextShape shape = check_json_text(text);
  if (!shape.valid) {
    require(same_shape(shape, JsonTextShape{}));
    return 0;
  }
  require(shape.depth <= brackets_in(text));
  require(!shape.is_string || shape.depth == 0);

  require(same_shape(check_json_text(" \r\n\t" + text + "\t\n\r "), shape));
  const JsonTextShape in_array = check_json_text("[" + text + "," + text + "]");
  require(in_array.valid && !in_array.is_string && in_array.depth == shape.depth + 1);
  const JsonTextShape in_object = check_json_text("{\"k\":" + text + "}");
  require(in_object.valid && !in_object.is_string && in_object.depth == shape.depth + 1);

  if (shape.depth > 0) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    require(!check_json_text(std::string_view(text).substr(0, last)).valid);
  }
  return 0;
}
