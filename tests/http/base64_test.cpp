// Base64 against the examples, and against Python's base64 module on random buffers.
#include "http/base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(Base64Encode, Examples) {
  struct Case {
    std::string data;
    Text encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"user:pass", "dXNlcjpwYXNz"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
      {"\xFF\xFF\xFE", "///+"},
      {"\xFB\xEF\xBE", "++++"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base64_encode(Bytes(c.data.begin(), c.data.end())), c.encoded);
  }
}

TEST(Base64Encode, NoLineBreakAtAnyLength) {
  const Text encoded = base64_encode(Bytes(std::size_t{57} * 3, 'x'));
  EXPECT_EQ(encoded.size(), 228u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), Text::npos);
  EXPECT_EQ(base64_encode(Bytes(57, 'x')).size(), 76u);
}

// Python's encodings of random buffers of every length from 0 to 300, dumped by
// base64_reference.py when the tests are built (so the test itself needs no Python).
TEST(Base64Encode, MatchesPythonOnRandomBuffersOfEveryLengthUpTo300) {
  std::ifstream reference(TTS_BASE64_REFERENCE);
  std::string line;
  size_t count = 0;
  while (std::getline(reference, line)) {
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    Bytes data;
    for (size_t i = 0; i + 1 < space; i += 2) {
      data.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    ASSERT_EQ(data.size(), count);
    EXPECT_EQ(base64_encode(data), line.substr(space + 1)) << "length " << count;
    ++count;
  }
  EXPECT_EQ(count, 301u);
}

}  // namespace
