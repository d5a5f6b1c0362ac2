/*
 * Runs one synchronous HTTP exchange through an automation request object and returns the response
 * body. The call raises the thread's automation count and either creates a request object or
 * copies a supplied one. It then sets time-outs and the proxy, opens the URL and sets options.
 * Only after Open does it hand over credentials, the Cookie header, the header block and the body.
 * After Send it reads the body, the headers and the status, writes them to whichever out pointers
 * are supplied, and gathers the cookies the response set, using local strings where an out pointer
 * is null.
 */
#include "http/http_request.h"

#include <climits>
#include <optional>

#include "http/base64.h"
#include "http/cookies.h"
#include "http/header_block.h"

namespace {

constexpr std::string_view REQUEST_PROG_ID = "WinHttp.WinHttpRequest.5.1";
constexpr std::string_view METHODS[] = {"GET",     "POST",   "HEAD",  "PUT",
                                        "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int DEFAULT_TIMEOUT_MS = 15000;
constexpr int PROXY_SETTING_NAMED = 2;
constexpr int OPTION_ENABLE_REDIRECTS = 6;
constexpr int OPTION_IGNORED_CERTIFICATE_ERRORS = 4;
constexpr int IGNORE_ALL_CERTIFICATE_ERRORS = 0x3300;
constexpr int CREDENTIALS_FOR_PROXY = 1;

// One raise of the thread's automation initialisation, undone on every way out of the call. It
// is declared before the request object, so the object is released first.
class AutomationScope {
 public:
  // raised_ records whether co_initialize succeeded, so the destructor lowers the count only for a
  // raise that this scope made.
  AutomationScope() : raised_(co_initialize()) {}
  AutomationScope(const AutomationScope&) = delete;
  AutomationScope& operator=(const AutomationScope&) = delete;
  ~AutomationScope() {
    if (raised_) co_uninitialize();
  }

 private:
  bool raised_;
};

// For example, 30 gives 30000, while 0 or -5 give 15000. 3000000 exceeds INT_MAX / 1000 (2147483)
// and gives INT_MAX instead of overflowing. The caller deals with -1 before this is reached.
int timeout_milliseconds(int seconds) {
  if (seconds < 1) return DEFAULT_TIMEOUT_MS;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

void send_proxy_credentials(const AutomationObject& request, const HttpRequestOptions& options) {
  object_call(request, "SetCredentials",
              {options.proxy_user, options.proxy_password, options.credentials_target});
  // The Basic header carries base64 of "user:password" and is sent only when the credentials are
  // for the proxy; with target 0 only SetCredentials is called.
  if (options.credentials_target != CREDENTIALS_FOR_PROXY) return;
  Text pair = concat_text({options.proxy_user, ":", options.proxy_password});
  object_call(request, "SetRequestHeader",
              {"Proxy-Authorization", concat_text({"Basic ", base64_encode(to_bytes(pair))})});
}

void send_cookie_header(const AutomationObject& request, Text& cookies) {
  // Every "Cookie:" is removed regardless of case and the result is written back to the caller's
  // string, so the later merge starts from the stripped text. An empty string still goes out as an
  // empty Cookie header.
  if (!cookies.empty() && find_text(cookies, "Cookie:", std::nullopt, true) != -1) {
    cookies = replace_text(cookies, "Cookie:", "", std::nullopt, std::nullopt, false);
  }
  object_call(request, "SetRequestHeader", {"Cookie", cookies});
}

void send_body(const AutomationObject& request, const HttpRequestOptions& options) {
  // Bytes take precedence over text: body_text, even when empty, is sent only when no bytes are
  // given. The bytes are copied into a variant for Send.
  if (options.body_bytes.empty()) {
    object_call(request, "Send", {options.body_text});
    return;
  }
  Variant body;
  variant_assign(body, Bytes(options.body_bytes.begin(), options.body_bytes.end()));
  object_call(request, "Send", {body});
}

}  // namespace

Bytes http_request(std::string_view url, const HttpRequestOptions& options) {
  AutomationScope automation;
  // An index outside 0..7, such as 9 or -1, falls back to 0 (GET), which keeps METHODS[method] in
  // bounds.
  const int method = options.method < 0 || options.method > 7 ? 0 : options.method;

  AutomationObject request;
  if (options.request_object != nullptr) {
    object_copy(request, *options.request_object);
  } else if (!object_create(request, REQUEST_PROG_ID)) {
    // Returning here leaves every caller variable unwritten.
    return {};
  }

  if (options.timeout_seconds != -1) {
    const int ms = timeout_milliseconds(options.timeout_seconds);
    // SetTimeouts takes the resolve, connect, send and receive time-outs; all four get the same
    // value.
    object_call(request, "SetTimeouts", {ms, ms, ms, ms});
  }
  if (!options.proxy.empty())
    object_call(request, "SetProxy", {PROXY_SETTING_NAMED, options.proxy});
  // The false argument opens the request synchronously, so Send returns only once the exchange has
  // ended.
  object_call(request, "Open", {METHODS[method], url, false});
  if (options.disable_redirects) object_set(request, "Option", {OPTION_ENABLE_REDIRECTS, 0});
  object_set(request, "Option", {OPTION_IGNORED_CERTIFICATE_ERRORS, IGNORE_ALL_CERTIFICATE_ERRORS});

  Text own_headers;
  // When the caller supplies a string, the headers are built in it, so the added defaults and the
  // normalised names are visible to the caller after the call.
  Text& headers = options.headers != nullptr ? *options.headers : own_headers;
  if (options.add_default_headers) add_default_headers(headers, url, method);
  if (options.normalize_headers) headers = normalize_header_block(headers);
  if (!options.proxy.empty() && !options.proxy_user.empty()) {
    send_proxy_credentials(request, options);
  }
  if (options.cookies != nullptr) send_cookie_header(request, *options.cookies);
  hand_over_header_block(headers, request);
  send_body(request, options);

  Bytes body = variant_get_bytes(object_get(request, "ResponseBody"));
  Text own_response_headers;
  Text& response_headers =
      options.response_headers != nullptr ? *options.response_headers : own_response_headers;
  response_headers = object_get_text(request, "GetAllResponseHeaders");
  const int status = to_int(object_get_number(request, "Status"));
  if (options.status_code != nullptr) *options.status_code = status;
  Text own_received_cookies;
  Text& received_cookies =
      options.received_cookies != nullptr ? *options.received_cookies : own_received_cookies;
  // Cookies are gathered from the Set-Cookie lines of the response headers. With merging,
  // merge_cookie_strings also rewrites *options.cookies, so both strings end up holding the merged
  // result.
  received_cookies = collect_received_cookies(response_headers);
  if (options.merge_cookies && options.cookies != nullptr) {
    received_cookies = merge_cookie_strings(*options.cookies, received_cookies);
  }

  // The object is released here, before the AutomationScope destructor lowers the automation
  // count.
  object_clear(request);
  return body;
}
