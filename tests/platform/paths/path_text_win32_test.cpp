// A Windows path, named in UTF-16, as the program's GBK text (on Linux a path's bytes are kept).
#include "platform/paths/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(PathText, AWindowsPathReadsInCodePage936AndWhatItCannotHoldIsAQuestionMark) {
  struct Case {
    const wchar_t* path;
    std::string text;
  };
  const Case cases[] = {
      {L"C:\\程序\\service-host.txt", "C:\\\xB3\xCC\xD0\xF2\\service-host.txt"},
      {L"C:\\x\u00B2\U0001F600", "C:\\x??"},  // no best-fit "2"; a surrogate pair is one character
      {L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::path_text(std::filesystem::path(c.path)), c.text);
  }
}

}  // namespace
