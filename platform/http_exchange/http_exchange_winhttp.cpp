// One HTTP exchange on the system's WinHTTP, the flat C API (whose certificate-error flags the
// system honours, where its COM request object may not). Each exchange has a session of its own,
// so no connection, cookie or credential outlives it.
//
// WinHTTP's own time-outs are the request component's model: resolve, connect, send and receive,
// each bounding one wait. The requests run asynchronously and every wait for the system also ends
// at the exchange's deadline and when the exchanges are abandoned, so that neither a server that
// drips its answer nor the program's end waits for WinHTTP. Server and proxy credentials are
// offered only when a challenge asks for them (Digest before Basic). A Proxy-Authorization header
// is meant for the proxy alone: through a tunnel the system would send it on to the server, so
// Basic credentials in it become the proxy's credentials instead, and any other scheme is not sent
// at all.
#include "platform/http_exchange/http_exchange.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_pages/system_text_win32.h"

namespace platform {
namespace {

constexpr int max_redirects = 10;
constexpr int max_authentication_rounds = 3;
constexpr std::string_view base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
// A WinHTTP handle and its one owner.
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring wide(std::string_view utf8_text) {
  const std::u16string units = system_decode(CP_UTF8, utf8_text);
  return {units.begin(), units.end()};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x | 0x20 : x) == (y >= 'A' && y <= 'Z' ? y | 0x20 : y);
  });
}

// A header line as WinHTTP takes it: the exchange's "Name;" (a header with an empty value)
// becomes "Name:".
std::wstring system_header_line(std::string_view line) {
  if (!line.empty() && line.back() == ';') {
    return wide(std::string(line.substr(0, line.size() - 1)) + ":");
  }
  return wide(line);
}

// The user name and password in a "Basic <base64>" value; nothing for any other value.
std::optional<std::pair<std::string, std::string>> basic_credentials(std::string_view value) {
  value = trim_header_blanks(value);
  if (value.size() < 6 || !equals_ignoring_case(value.substr(0, 6), "basic ")) return std::nullopt;
  std::string decoded;
  unsigned bits = 0;
  int count = 0;
  for (char c : trim_header_blanks(value.substr(6))) {
    if (c == '=') break;
    const size_t digit = base64_digits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    bits = bits << 6 | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      decoded.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;
};

std::optional<Target> crack(const std::string& url) {
  const std::wstring wide_url = wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  Target target;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path_and_query.empty()) target.path_and_query = L"/";
  return target;
}

template <typename Value>
bool set_option(HINTERNET handle, DWORD option, Value value) {
  return WinHttpSetOption(handle, option, &value, sizeof value);
}

int limit(int milliseconds) { return std::max(milliseconds, 0); }

// Set once the program gives every exchange up; never reset, never closed.
HANDLE abandoned() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

bool is_abandoned() { return WaitForSingleObject(abandoned(), 0) == WAIT_OBJECT_0; }

// What the system reports about one asynchronous request, from its own threads: each completion
// sets `completed`. The system holds a share of it (the request's context) until it reports the
// request closed, so that a report arriving after the exchange has given up finds it still there.
struct Completions {
  HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD error = 0;
  DWORD bytes = 0;
  // What a read writes into. The system may still write into it after the exchange has given up
  // (a deadline or the program's end during a read), until it reports the request closed: so it
  // lives as long as the system's share.
  std::vector<char> chunk;

  ~Completions() {
    if (completed) CloseHandle(completed);
  }
};
using SharedCompletions = std::shared_ptr<Completions>;

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                        DWORD length) {
  auto* share = reinterpret_cast<SharedCompletions*>(context);
  if (share == nullptr) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete share;  // the system's last report on the request
    return;
  }
  Completions& completions = **share;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      completions.error = 0;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      completions.error = 0;
      completions.bytes = *static_cast<DWORD*>(information);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      completions.error = 0;
      completions.bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      completions.error = static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError;
      if (completions.error == 0) completions.error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    default:
      return;
  }
  SetEvent(completions.completed);
}

using Clock = std::chrono::steady_clock;

// One request in flight: its handle (closed with it, which also ends a call still running), the
// system's reports on it and the exchange's deadline.
class Request {
 public:
  Request(HINTERNET handle, std::optional<Clock::time_point> deadline)
      : handle_(handle), completions_(std::make_shared<Completions>()), deadline_(deadline) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() { WinHttpCloseHandle(handle_); }

  HINTERNET get() const { return handle_; }

  // Has the system report on the request here; false when it cannot.
  bool report_here() {
    if (!completions_->completed ||
        WinHttpSetStatusCallback(handle_, on_status, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
      return false;
    }
    auto* share = new SharedCompletions(completions_);
    if (set_option(handle_, WINHTTP_OPTION_CONTEXT_VALUE, reinterpret_cast<DWORD_PTR>(share))) {
      return true;
    }
    delete share;
    return false;
  }

  // Starts an asynchronous call (false when the system refuses it at once) and waits for its
  // completion, the deadline or the exchanges' abandonment; true only for a completion without
  // error.
  template <typename Start>
  bool complete(Start start) {
    if (!start()) return false;
    const HANDLE events[] = {completions_->completed, abandoned()};
    DWORD wait = INFINITE;
    if (deadline_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
      wait = static_cast<DWORD>(std::max<long long>(left.count(), 0));
    }
    return WaitForMultipleObjects(2, events, FALSE, wait) == WAIT_OBJECT_0 &&
           completions_->error == 0;
  }

  DWORD completed_bytes() const { return completions_->bytes; }

  // A buffer of `size` bytes for the next read, kept while the system may write into it.
  char* read_buffer(DWORD size) {
    completions_->chunk.resize(size);
    return completions_->chunk.data();
  }
  // What the last read brought.
  std::string_view read_bytes() const {
    return {completions_->chunk.data(),
            std::min<std::size_t>(completions_->bytes, completions_->chunk.size())};
  }

 private:
  HINTERNET handle_;
  SharedCompletions completions_;
  std::optional<Clock::time_point> deadline_;
};

// The session: direct, or through the named proxy, with the hosts that skip it.
Handle open_session(const HttpExchangeRequest& request) {
  if (request.proxy.empty()) {
    return Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  }
  std::string bypass = request.proxy_bypass;
  std::replace(bypass.begin(), bypass.end(), ',', ';');
  const std::wstring proxy = wide(request.proxy);
  const std::wstring wide_bypass = wide(bypass);
  return Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                            wide_bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : wide_bypass.c_str(),
                            WINHTTP_FLAG_ASYNC));
}

// The credentials a proxy alone reads: a Basic Proxy-Authorization header is taken as the
// proxy's credentials, so that it never reaches the server through a tunnel.
struct ProxyCredentials {
  std::string user, password;
};

ProxyCredentials proxy_credentials(const HttpExchangeRequest& request) {
  ProxyCredentials credentials{request.proxy_user, request.proxy_password};
  if (!credentials.user.empty()) return credentials;
  for (const std::string& line : request.proxy_headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (auto basic = basic_credentials(std::string_view(line).substr(colon + 1))) {
      credentials = {basic->first, basic->second};
    }
  }
  return credentials;
}

bool configure(HINTERNET handle, const HttpExchangeRequest& request, bool secure) {
  const HttpTimeouts& t = request.timeouts;
  bool ok = WinHttpSetTimeouts(handle, limit(t.resolve_ms), limit(t.connect_ms), limit(t.send_ms),
                               limit(t.receive_ms));
  ok = ok && set_option<DWORD>(handle, WINHTTP_OPTION_REDIRECT_POLICY,
                               request.follow_redirects
                                   ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                   : WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
  ok = ok && set_option<DWORD>(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, max_redirects);
  ok = ok && set_option<DWORD>(handle, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE,
                               static_cast<DWORD>(MAX_ANSWER_BYTES));
  ok = ok && set_option<DWORD>(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
  if (secure) {
    DWORD ignored = 0;
    if (!request.verify_peer) {
      ignored |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                 SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    }
    if (!request.verify_host) ignored |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    ok = ok && set_option<DWORD>(handle, WINHTTP_OPTION_SECURITY_FLAGS, ignored);
  }
  for (const std::string& line : request.server_headers) {
    const std::wstring header = system_header_line(line);
    ok = ok && WinHttpAddRequestHeaders(handle, header.c_str(), static_cast<DWORD>(header.size()),
                                        WINHTTP_ADDREQ_FLAG_ADD);
  }
  return ok;
}

bool send(Request& request, const HttpExchangeRequest& exchange) {
  void* body =
      exchange.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(exchange.body.data());
  const auto length = static_cast<DWORD>(exchange.body.size());
  return request.complete([&] {
    return WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length,
                              0);
  }) && request.complete([&] { return WinHttpReceiveResponse(request.get(), nullptr); });
}

std::optional<std::wstring> query_text(HINTERNET handle, DWORD info) {
  DWORD size = 0;
  WinHttpQueryHeaders(handle, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(handle, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

DWORD query_number(HINTERNET handle, DWORD info) {
  DWORD number = 0;
  DWORD size = sizeof number;
  if (!WinHttpQueryHeaders(handle, info | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &number, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return number;
}

// The system hands header text over as UTF-16, one unit per byte received; back to those bytes.
std::string header_bytes(std::wstring_view text) {
  std::string bytes;
  for (wchar_t unit : text) bytes.push_back(static_cast<char>(unit <= 0xFF ? unit : '?'));
  return bytes;
}

// The final response's header lines, each "Name: value" with blanks trimmed, folded lines joined.
std::vector<std::string> header_lines(std::string_view block) {
  std::vector<std::string> lines;
  bool status_line = true;
  while (!block.empty()) {
    const size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (!std::exchange(status_line, false)) add_received_header_line(lines, line);
  }
  return lines;
}

// Reads the body, at most `room` bytes of it: false when there is more (or the read fails).
bool read_body(Request& request, std::size_t room, std::string& body) {
  for (;;) {
    if (!request.complete([&] { return WinHttpQueryDataAvailable(request.get(), nullptr); })) {
      return false;
    }
    const DWORD available = request.completed_bytes();
    if (available == 0) return true;
    if (available > room - body.size()) return false;
    char* const chunk = request.read_buffer(available);
    if (!request.complete(
            [&] { return WinHttpReadData(request.get(), chunk, available, nullptr); })) {
      return false;
    }
    if (request.completed_bytes() == 0) return true;
    body.append(request.read_bytes());
  }
}

// The scheme to answer a challenge with: Digest where offered, else Basic; 0 for neither.
DWORD chosen_scheme(HINTERNET handle) {
  DWORD supported = 0, first = 0, target = 0;
  if (!WinHttpQueryAuthSchemes(handle, &supported, &first, &target)) return 0;
  if (supported & WINHTTP_AUTH_SCHEME_DIGEST) return WINHTTP_AUTH_SCHEME_DIGEST;
  if (supported & WINHTTP_AUTH_SCHEME_BASIC) return WINHTTP_AUTH_SCHEME_BASIC;
  return 0;
}

// Sends the request, answering a server's or proxy's challenge with the credentials for it, once.
bool exchange(Request& request, const HttpExchangeRequest& exchange,
              const ProxyCredentials& proxy) {
  bool server_answered = false, proxy_answered = false;
  for (int round = 0; round < max_authentication_rounds; ++round) {
    if (!send(request, exchange)) return false;
    const DWORD status = query_number(request.get(), WINHTTP_QUERY_STATUS_CODE);
    const bool server_asks =
        status == HTTP_STATUS_DENIED && !exchange.server_user.empty() && !server_answered;
    const bool proxy_asks =
        status == HTTP_STATUS_PROXY_AUTH_REQ && !proxy.user.empty() && !proxy_answered;
    if (!server_asks && !proxy_asks) return true;
    const DWORD scheme = chosen_scheme(request.get());
    if (scheme == 0) return true;
    const std::wstring user = wide(server_asks ? exchange.server_user : proxy.user);
    const std::wstring password = wide(server_asks ? exchange.server_password : proxy.password);
    const DWORD target = server_asks ? WINHTTP_AUTH_TARGET_SERVER : WINHTTP_AUTH_TARGET_PROXY;
    if (!WinHttpSetCredentials(request.get(), target, scheme, user.c_str(), password.c_str(),
                               nullptr)) {
      return true;
    }
    (server_asks ? server_answered : proxy_answered) = true;
  }
  return true;
}

// Reads the final response into `response`: false when it is over the cap, or shorter than its
// Content-Length says (the connection broke off; the system would pass the part off as whole).
bool read_response(Request& request, std::string_view method, HttpExchangeResponse& response) {
  const DWORD status = query_number(request.get(), WINHTTP_QUERY_STATUS_CODE);
  const std::optional<std::wstring> status_text =
      query_text(request.get(), WINHTTP_QUERY_STATUS_TEXT);
  const std::optional<std::wstring> headers =
      query_text(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF);
  const std::string head = headers ? header_bytes(*headers) : std::string();
  if (status == 0 || head.size() > MAX_ANSWER_BYTES) return false;
  const std::size_t room = MAX_ANSWER_BYTES - head.size();
  const std::optional<std::wstring> length =
      query_text(request.get(), WINHTTP_QUERY_CONTENT_LENGTH);
  const unsigned long long announced = length ? std::wcstoull(length->c_str(), nullptr, 10) : 0;
  if (announced > room || !read_body(request, room, response.body)) return false;
  const bool bodiless = method == "HEAD" || status == HTTP_STATUS_NO_CONTENT ||
                        status == HTTP_STATUS_NOT_MODIFIED || status < 200;
  if (length && !bodiless && response.body.size() != announced) return false;
  response.status = static_cast<int>(status);
  response.status_text = status_text ? header_bytes(*status_text) : "";
  response.header_lines = header_lines(head);
  return true;
}

}  // namespace

bool perform_http_exchange(const HttpExchangeRequest& request, HttpExchangeResponse& response) {
  response = {};
  std::optional<Clock::time_point> deadline;
  if (request.timeouts.receive_ms > 0) {
    deadline = Clock::now() + std::chrono::milliseconds(request.timeouts.receive_ms);
  }
  const std::optional<Target> target = crack(request.url);
  if (!target || is_abandoned()) return false;
  const ProxyCredentials proxy = proxy_credentials(request);
  Handle session = open_session(request);
  Handle connection(session ? WinHttpConnect(session.get(), target->host.c_str(), target->port, 0)
                            : nullptr);
  const std::wstring method = wide(request.method);
  const HINTERNET handle =
      connection
          ? WinHttpOpenRequest(connection.get(), method.c_str(), target->path_and_query.c_str(),
                               nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                               target->secure ? WINHTTP_FLAG_SECURE : 0)
          : nullptr;
  if (handle == nullptr) return false;
  Request in_flight(handle, deadline);
  const bool ok = in_flight.report_here() && configure(handle, request, target->secure) &&
                  exchange(in_flight, request, proxy) &&
                  read_response(in_flight, request.method, response);
  if (!ok) response = {};
  return ok;
}

void abandon_http_exchanges() { SetEvent(abandoned()); }

}  // namespace platform
