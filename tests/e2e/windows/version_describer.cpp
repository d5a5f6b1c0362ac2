// Describes a program's version resource as Windows shows it in the file's properties, for the
// test of the installed distributable under Wine: a Windows program of its own, given the
// program's path. It prints one value per line, in UTF-8:
//
//   file-version 1.0.0.0                 the resource's fixed part, as four numbers each
//   product-version 1.0.0.0
//   language 080404b0                    the language and code page of its first string block
//   string <name> <text>                 each value of that block the file's properties show
//
//   version_describer.exe "C:\Program Files\tts-tool\tts-tool.exe"
//
// Exit code 0 once printed, 1 when the file has no version resource (or no path was given).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/code_pages/unicode_text.h"

namespace {

constexpr const wchar_t* STRING_NAMES[] = {L"ProductName",  L"ProductVersion",  L"FileDescription",
                                           L"FileVersion",  L"CompanyName",     L"LegalCopyright",
                                           L"InternalName", L"OriginalFilename"};

std::string utf8(const wchar_t* text) {
  return platform::utf16_to_utf8(reinterpret_cast<const char16_t*>(text));
}

// The version packed into two double words, as "a.b.c.d".
std::string dotted(DWORD most_significant, DWORD least_significant) {
  return std::to_string(HIWORD(most_significant)) + "." + std::to_string(LOWORD(most_significant)) +
         "." + std::to_string(HIWORD(least_significant)) + "." +
         std::to_string(LOWORD(least_significant));
}

// The program's path, the first argument, as the system gives it (in UTF-16).
std::wstring first_argument() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring path = arguments != nullptr && count > 1 ? arguments[1] : L"";
  LocalFree(arguments);
  return path;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
  const std::wstring path = first_argument();
  const DWORD size = path.empty() ? 0 : GetFileVersionInfoSizeW(path.c_str(), nullptr);
  std::vector<char> resource(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, resource.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
      length >= sizeof *fixed) {
    std::printf("file-version %s\n",
                dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    std::printf("product-version %s\n",
                dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
  }

  // The first language and code page the resource lists names its block of strings.
  WORD* translation = nullptr;
  if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < 2 * sizeof(WORD)) {
    return 1;
  }
  wchar_t block[16];
  swprintf(block, 16, L"%04x%04x", translation[0], translation[1]);
  std::printf("language %s\n", utf8(block).c_str());
  for (const wchar_t* name : STRING_NAMES) {
    const std::wstring query = L"\\StringFileInfo\\" + std::wstring(block) + L"\\" + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(resource.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) &&
        length > 0) {
      std::printf("string %s %s\n", utf8(name).c_str(), utf8(value).c_str());
    }
  }
  return 0;
}
