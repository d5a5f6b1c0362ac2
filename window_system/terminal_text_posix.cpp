/*
 * Turns the program's GBK text into bytes that a terminal in the user's locale can show, and finds
 * that locale's charset. locale_charset asks the C library for the LC_CTYPE locale that the
 * environment names; when the system lacks that locale, it reads the charset after the dot of the
 * first non-empty variable. text_for_terminal keeps the GBK bytes for GBK and ASCII names.
 * Otherwise it goes through UTF-8, and passes through iconv for charsets other than UTF-8.
 */
#include "window_system/terminal_text_posix.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "platform/code_pages/codepage.h"
#include "platform/code_pages/unicode_text.h"

namespace {

constexpr const char* C_LOCALE_CHARSET = "ANSI_X3.4-1968";

// "utf-8", "UTF8" and "Utf_8" alike: upper case, without "-" and "_".
std::string plain_name(std::string_view charset) {
  std::string name;
  for (const unsigned char c : charset) {
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(c));
  }
  return name;
}

bool keeps_gbk_bytes(std::string_view charset) {
  const std::string name = plain_name(charset);
  // The empty name makes an empty charset keep the bytes; "ANSIX3.41968" is the C locale's charset
  // once plain_name drops its "-" and "_".
  const std::string_view kept[] = {"GBK",          "GB18030", "GB2312",  "CP936",
                                   "ANSIX3.41968", "ASCII",   "USASCII", ""};
  return std::find(std::begin(kept), std::end(kept), name) != std::end(kept);
}

// UTF-8 to `charset` through the C library; nothing when it cannot convert to that charset.
std::optional<Text> utf8_to_charset(const std::string& utf8, std::string_view charset) {
  iconv_t converter = iconv_open(std::string(charset).c_str(), "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  Text converted;
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char buffer[256];
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof buffer;
    const size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    // Output is appended before the result is checked, so whatever iconv wrote before E2BIG or a
    // failure is kept; E2BIG only means the buffer filled, and the loop goes on with an emptied
    // one.
    converted.append(buffer, static_cast<size_t>(out - buffer));
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // A character the charset cannot hold (or a cut one at the end): one "?" for the whole
    // character, its continuation bytes skipped.
    converted += '?';
    // Example: "语" is three UTF-8 bytes that EUC-JP lacks, so it gives one "?" and the loop skips
    // all three bytes.
    do {
      ++in;
      --in_left;
    } while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
  }
  char* out = buffer;
  size_t out_left = sizeof buffer;
  iconv(converter, nullptr, nullptr, &out, &out_left);  // a stateful charset's closing shift
  converted.append(buffer, static_cast<size_t>(out - buffer));
  iconv_close(converter);
  return converted;
}

}  // namespace

std::string locale_charset() {
  // newlocale fails when the system lacks the locale named, and only then is the environment read
  // by hand.
  if (const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    std::string charset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return charset;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view name(value);
    const size_t dot = name.find('.');
    // The first variable that is set stops the search even without a dot, so LC_ALL "xx_XX" gives
    // the C locale's charset despite LANG.
    if (dot == std::string_view::npos) break;
    const size_t modifier = name.find('@', dot);
    // Example: in "xx_XX.GB18030@euro" the dot is at 5 and "@" at 13, so substr(6, 7) gives
    // "GB18030".
    return std::string(name.substr(
        dot + 1, modifier == std::string_view::npos ? std::string_view::npos : modifier - dot - 1));
  }
  return C_LOCALE_CHARSET;
}

Text text_for_terminal(std::string_view gbk_text, std::string_view charset) {
  if (keeps_gbk_bytes(charset)) return Text(gbk_text);
  std::string utf8 = platform::utf16_to_utf8(platform::ansi_to_utf16(gbk_text));
  if (plain_name(charset) == "UTF8") return utf8;
  // When iconv cannot open the charset, the GBK bytes are kept unchanged.
  return utf8_to_charset(utf8, charset).value_or(Text(gbk_text));
}
