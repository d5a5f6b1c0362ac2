// Compiled into each program that links the app (tts_link_service_endpoint in app/CMakeLists.txt),
// with that program's TTS_SERVICE_HOST and TTS_SERVICE_HOST_FILE.
#include "app/service_endpoint.h"

#include <filesystem>
#include <fstream>

#include "platform/paths/path_text.h"
#include "platform/paths/program_folder.h"
#include "runtime/fatal_error.h"

namespace {

// The characters that trimmed strips from around a setting and that host_fault rejects inside one.
constexpr std::string_view WHITE_SPACE = " \t\r\n\v\f";
// A setting file is read up to one byte past this limit, so a longer file shows up as too long
// without being read whole.
constexpr std::size_t MAX_FILE_BYTES = 4096;
constexpr std::size_t MAX_NAME_LENGTH = 253;
constexpr std::size_t MAX_LABEL_LENGTH = 63;
// 253 + 6 = 259: the longest name plus the longest port suffix. The host is held to this before it
// is split.
constexpr std::size_t MAX_HOST_LENGTH = MAX_NAME_LENGTH + std::string_view(":65535").size();

// Empty or all-white-space text gives an empty view. For example, " a.b\n" gives first = 1 and
// last = 3, so the result is the 3 characters "a.b".
constexpr std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Five digits at most keep value below 100000, so it cannot overflow. "0" and "65536" fail the
// range check, and "08443" reads as 8443.
constexpr bool is_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (const char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// Dot-separated labels of letters, digits and inner hyphens; an IPv4 address is one too.
constexpr bool is_host_name(std::string_view name) {
  // Goes label by label. A leading or trailing dot, "..", or an empty name each produce an empty
  // label, which fails.
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > MAX_LABEL_LENGTH || label.front() == '-' ||
        label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!is_letter(c) && !is_digit(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// What may stand between the brackets; the resolver judges the rest.
constexpr bool is_ipv6_address(std::string_view address) {
  // Only colons, hex digits and dots pass; the dots let an IPv4 tail through. "::1" has two colons
  // and passes.
  std::size_t colons = 0;
  for (const char c : address) {
    if (c == ':') {
      ++colons;
    } else if (!is_hex_digit(c) && c != '.') {
      return false;
    }
  }
  return colons >= 2 && address.size() <= 45;
}

// Why a trimmed text is no service host; empty when it is one.
constexpr std::string_view host_fault(std::string_view host) {
  if (host.empty()) return "内容为空";
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return "含有 ASCII 以外的字符";
    // White space is tested before control characters because tab, \v, \f and the line breaks are
    // all below 0x20. Swapping the order would report them as control characters.
    if (WHITE_SPACE.find(c) != std::string_view::npos) return "中间含有空白或换行";
    if (byte < 0x20 || byte == 0x7F) return "含有控制字符";
  }
  if (host.find("://") != std::string_view::npos)
    return "只写主机名和端口，不写 https:// 之类的协议";
  if (host.find('/') != std::string_view::npos) return "不能含有路径";
  if (host.find_first_of("?#") != std::string_view::npos) return "不能含有查询或片段";
  if (host.find('@') != std::string_view::npos) return "不能含有用户名";
  if (host.size() > MAX_HOST_LENGTH) return "过长";

  std::string_view name = host;
  std::string_view port;
  bool has_port = false;
  // With "[::1]:8443", close is 4, the name is "::1", the rest is ":8443" and the port is "8443".
  // "[]" leaves an empty name, which is_ipv6_address rejects.
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "IPv6 地址缺少右方括号";
    name = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return "方括号后只能跟 :端口";
    has_port = !rest.empty();
    port = has_port ? rest.substr(1) : rest;
    if (!is_ipv6_address(name)) return "IPv6 地址无效";
  } else {
    // The first colon splits the name from the port, so "localhost:8443" gives "localhost" and
    // "8443". "host:" has a port that is empty, which fails is_port.
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      has_port = true;
      if (port.find(':') != std::string_view::npos) return "IPv6 地址须写在方括号内";
    }
    if (name.size() > MAX_NAME_LENGTH) return "主机名过长";
    if (!is_host_name(name)) return "主机名无效";
  }
  if (has_port && !is_port(port)) return "端口须是 1 到 65535 之间的十进制数";
  return {};
}

// The compiled-in fallback must pass the same checks as a file's content, otherwise the build does
// not compile.
static_assert(host_fault(TTS_SERVICE_HOST).empty(),
              "TTS_SERVICE_HOST must be host or host:port, as a setting file would hold it");

Text endpoint_on(std::string_view host) {
  return concat_text({"https://", host, "/functions/tts/text"});
}

// Starts, on first use, as the compiled-in host's endpoint; load_service_endpoint overwrites it in
// place.
Text& endpoint() {
  static Text address = endpoint_on(TTS_SERVICE_HOST);
  return address;
}

}  // namespace

std::variant<Text, ServiceHostFault> parse_service_host(std::string_view content) {
  const std::string_view host = trimmed(content);
  const std::string_view fault = host_fault(host);
  if (!fault.empty()) return ServiceHostFault{fault};
  return Text(host);
}

Text service_host_from_file(const std::filesystem::path& path, std::string_view fallback) {
  if (path.empty()) return Text(fallback);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Only a missing file falls back. Any other status error falls through to the "无法读取" fatal
  // error.
  if (status.type() == std::filesystem::file_type::not_found) return Text(fallback);

  const Text file = concat_text({"服务主机设置文件 ", platform::path_text(path)});
  if (error) fatal_error(0, file + " 无法读取");
  if (status.type() != std::filesystem::file_type::regular) fatal_error(0, file + " 不是普通文件");
  std::ifstream stream(path, std::ios::binary);
  // Once the read stops, gcount says how many bytes arrived; 4097 means the file is over the
  // limit.
  Text content(MAX_FILE_BYTES + 1, '\0');
  stream.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A short file sets eof and fail but not bad, so it is not treated as a read error.
  if (!stream.is_open() || stream.bad()) fatal_error(0, file + " 无法读取");
  content.resize(static_cast<std::size_t>(stream.gcount()));
  if (content.size() > MAX_FILE_BYTES) fatal_error(0, file + " 过长");

  auto host = parse_service_host(content);
  if (const auto* fault = std::get_if<ServiceHostFault>(&host)) {
    fatal_error(0, concat_text({file, " 有误：", fault->reason}));
  }
  return std::get<Text>(std::move(host));
}

std::filesystem::path service_host_file() {
  std::filesystem::path named = TTS_SERVICE_HOST_FILE;
  // A path with a folder part is used as given. A bare name goes into the program's folder. An
  // empty path stays empty, and service_host_from_file then returns the fallback.
  if (named.empty() || named.has_parent_path()) return named;
  const std::filesystem::path folder = platform::program_folder();
  // Without its own folder the program reads no file rather than one in the working folder.
  return folder.empty() ? std::filesystem::path() : folder / named;
}

void load_service_endpoint() {
  endpoint() = endpoint_on(service_host_from_file(service_host_file(), TTS_SERVICE_HOST));
}

// Returns a reference to the stored address, so a caller holding it sees the change
// load_service_endpoint makes.
const Text& synth_endpoint() { return endpoint(); }
