/*
 * StreamCharset::find maps a user-supplied name to one of the charset ids by looking through a
 * fixed alias table, ignoring letter case. The first entry that matches wins. Several names can
 * share one id; for example, "GBK", "gb2312" and "CP936" all give code_page_936.
 */
#include "platform/code_pages/stream_charset.h"

#include <cctype>

namespace platform {
namespace {

bool same_letters(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Only the caller's name is lowered, because the table entries are already lower case.
    // "UTF-16LE" matches "utf-16le" letter by letter.
    if (std::tolower(static_cast<unsigned char>(name[i])) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<StreamCharset> StreamCharset::find(std::string_view name) {
  struct Alias {
    std::string_view name;  // lower case
    Id id;
  };
  static constexpr Alias aliases[] = {
      {"utf-8", Id::utf8},
      {"gbk", Id::code_page_936},
      // As on Windows: the name stands for the whole of code page 936.
      {"gb2312", Id::code_page_936},
      {"cp936", Id::code_page_936},
      {"gb18030", Id::gb18030},
      {"big5", Id::big5},
      {"unicode", Id::utf16le},
      {"utf-16", Id::utf16le},
      {"utf-16le", Id::utf16le},
      {"utf-16be", Id::utf16be},
      {"unicodefffe", Id::utf16be},
      {"ascii", Id::ascii},
      {"us-ascii", Id::ascii},
      {"iso-8859-1", Id::latin1},
      {"windows-1252", Id::cp1252},
  };
  for (const Alias& alias : aliases) {
    if (same_letters(name, alias.name)) return StreamCharset(alias.id);
  }
  // An unknown name gives nothing rather than a default charset.
  return std::nullopt;
}

}  // namespace platform
