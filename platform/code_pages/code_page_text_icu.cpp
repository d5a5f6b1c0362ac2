// The code-page conversions on ICU: code page 936 is ICU's "windows-936".
#include "platform/code_pages/code_page_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>
#include <string>

#include "platform/code_pages/codepage.h"
#include "platform/code_pages/transcode_icu.h"

namespace platform {
namespace {

// ICU's own substitution silently drops default-ignorable characters (soft hyphen, zero-width
// space, ...) that the target cannot hold; the system calls put the default character in their
// place like for any other character, so every unconvertible character or lone surrogate gets the
// converter's substitute here: "?" for code page 936, U+FFFD's bytes for UTF-8.
void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                UChar32, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, status);
}

// A converter with the fast path that goes with it.
struct CodePageConverter {
  UConverter* converter = nullptr;
  FastPath fast = FastPath::none;
};

// ICU converters keep state and are not shareable between threads: one per thread and code page.
CodePageConverter converter_for(unsigned code_page) {
  thread_local Converter gbk;
  thread_local Converter utf8;
  Converter* slot = nullptr;
  const char* name = nullptr;
  FastPath fast = FastPath::none;
  switch (code_page) {
    case CP_ANSI:
    case CP_GBK:
      slot = &gbk;
      name = "windows-936";
      fast = FastPath::code_page_936;
      break;
    case CP_UTF8:
      slot = &utf8;
      name = "UTF-8";
      fast = FastPath::utf8;
      break;
    default:
      return {};
  }
  if (!*slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot->reset(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
      slot->reset();
      return {};
    }
    // Only the code page's own round-trip table is used from UTF-16: the system's best-fit
    // look-alikes (U+00B2 as "2", U+00C0 as the code of "a" with a grave accent, ...) would pass
    // text off as something it is not, so those characters become "?" like any other the code
    // page cannot hold.
    if (slot == &gbk) ucnv_setSubstChars(slot->get(), "?", 1, &status);
    ucnv_setFallback(slot->get(), false);
    ucnv_setFromUCallBack(slot->get(), substitute_every_character, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) {
      slot->reset();
      return {};
    }
  }
  return {slot->get(), fast};
}

std::u16string to_utf16(const CodePageConverter& c, std::string_view source) {
  if (c.converter == nullptr) return {};
  return decode_text(c.converter, c.fast, source);
}

std::string from_utf16(const CodePageConverter& c, std::u16string_view source) {
  if (c.converter == nullptr) return {};
  return encode_text<std::string>(c.converter, c.fast, source);
}

}  // namespace

std::u16string code_page_to_utf16(unsigned code_page, std::string_view bytes) {
  return to_utf16(converter_for(code_page), bytes);
}

std::string utf16_to_code_page(unsigned code_page, std::u16string_view text) {
  return from_utf16(converter_for(code_page), text);
}

}  // namespace platform
