// The bytes of a UTF-8 literal as a byte string: u8"" literals are char8_t in C++20, while the
// program's texts and the outputs tests compare are std::string. The bytes pass unchanged.
//
//   EXPECT_EQ(to_utf8("\xD6\xD0"), tts_test::utf8(u8"中"));
#pragma once

#include <string>
#include <string_view>

namespace tts_test {

inline std::string utf8(std::u8string_view text) { return {text.begin(), text.end()}; }

}  // namespace tts_test
