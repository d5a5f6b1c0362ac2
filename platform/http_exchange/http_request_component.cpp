/*
 * Exposes an HTTP request object to scripts by name. The MEMBERS table turns each call's Value
 * arguments into plain types and forwards them to HttpRequestComponent, which fills request_ and
 * reads back response_. Open must succeed before SetCredentials, SetRequestHeader and Send are
 * accepted, and each Open clears what the last request gathered. Time-outs, proxy and options are
 * kept across opens. Send fixes the certificate checks from the option flags and runs
 * perform_http_exchange synchronously; every response getter then decodes from response_, which is
 * empty until an exchange succeeds.
 */
#include "platform/http_exchange/http_request_component.h"

#include <algorithm>
#include <optional>

#include "platform/code_pages/unicode_text.h"

namespace platform {
namespace {

// Default and direct both mean no proxy here; only the named setting takes a server.
constexpr int PROXY_SETTING_DEFAULT = 0;
constexpr int PROXY_SETTING_DIRECT = 1;
constexpr int PROXY_SETTING_NAMED = 2;
constexpr int CREDENTIALS_FOR_SERVER = 0;
constexpr int CREDENTIALS_FOR_PROXY = 1;
// Option indexes the Option property accepts; any other index fails both read and write.
constexpr int OPTION_IGNORED_CERTIFICATE_ERRORS = 4;
constexpr int OPTION_ENABLE_REDIRECTS = 6;
// Bits of the ignored-certificate-errors option; send reads only these four, as a chain group and
// a name bit.
constexpr int IGNORE_UNKNOWN_AUTHORITY = 0x0100;
constexpr int IGNORE_WRONG_USAGE = 0x0200;
constexpr int IGNORE_INVALID_NAME = 0x1000;
constexpr int IGNORE_INVALID_DATE = 0x2000;

bool same_ascii_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    return fold(x) == fold(y);
  });
}

// An index past the end yields the shared missing Value, so a handler can read optional trailing
// arguments without checking the count.
const Value& argument(std::span<const Value> args, size_t index) {
  static const Value missing = Value::make_missing();
  return index < args.size() ? args[index] : missing;
}

bool is_missing(const Value& value) { return value.type == ValueType::missing; }

// Conversion goes through change_type; nullopt when the value cannot become an int, which makes
// the member call fail.
std::optional<int> int_argument(const Value& value) {
  std::optional<Value> converted = change_type(value, ValueType::int32);
  if (!converted) return std::nullopt;
  return converted->int32;
}

std::optional<bool> bool_argument(const Value& value) {
  std::optional<Value> converted = change_type(value, ValueType::boolean);
  if (!converted) return std::nullopt;
  return converted->boolean;
}

// A missing argument is an empty string rather than a failure, so SetProxy(1) gets an empty server
// and bypass.
std::optional<std::u16string> string_argument(const Value& value) {
  if (is_missing(value)) return std::u16string();
  std::optional<Value> converted = change_type(value, ValueType::string);
  if (!converted) return std::nullopt;
  return std::move(converted->string);
}

// A body as it goes on the wire: a byte array as it is, anything else as its text in UTF-8.
std::optional<std::string> body_argument(const Value& value) {
  // Missing, empty and null all send no body, so Send() with no argument sends zero bytes.
  switch (value.type) {
    case ValueType::missing:
    case ValueType::empty:
    case ValueType::null:
      return std::string();
    case ValueType::byte_array:
      return std::string(value.bytes.begin(), value.bytes.end());
    default: {
      std::optional<std::u16string> text = string_argument(value);
      if (!text) return std::nullopt;
      return utf16_to_utf8(*text);
    }
  }
}

bool is_http_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() && same_ascii_name(url.substr(0, scheme.size()), scheme)) {
      return true;
    }
  }
  return false;
}

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(std::string_view content_type) {
  // The lowered copy is only searched; the offsets are applied to the original, so the charset
  // keeps its case. For example, "text/html; Charset=\"UTF-8\"; q" gives "UTF-8": skip the 8
  // characters of "charset=", cut at ';', then strip quotes and spaces.
  std::string lowered(content_type);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  size_t at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view rest = std::string_view(content_type).substr(at + 8);
  rest = rest.substr(0, rest.find(';'));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '"')) rest.remove_suffix(1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '"')) rest.remove_prefix(1);
  return std::string(rest);
}

// The value of the first header line with that name, if any.
std::optional<std::string_view> header_value(const std::vector<std::string>& lines,
                                             std::string_view name) {
  // Relies on the stored lines having the "Name: value" form that add_received_header_line builds;
  // with repeated names only the first line counts.
  for (const std::string& line : lines) {
    std::string_view view(line);
    if (view.size() >= name.size() + 2 && view.substr(name.size(), 2) == ": " &&
        same_ascii_name(view.substr(0, name.size()), name)) {
      return view.substr(name.size() + 2);
    }
  }
  return std::nullopt;
}

// Unchecked cast: the handlers are only correct when self is an HttpRequestComponent.
HttpRequestComponent& as_request(Component& self) {
  return static_cast<HttpRequestComponent&>(self);
}

using Args = std::span<const Value>;

// Option appears twice, once as a property get and once as a put. A handler returns false to fail
// the call and writes result only on success.
const Member MEMBERS[] = {
    {"SetTimeouts", InvokeKind::method, 4, 0, false,
     [](Component& self, Args args, Value&) {
       // All four must convert; the first failure returns before anything is stored, so the old
       // time-outs stay.
       std::optional<int> values[4];
       for (size_t i = 0; i < 4; ++i) {
         values[i] = int_argument(argument(args, i));
         if (!values[i]) return false;
       }
       return as_request(self).set_timeouts(*values[0], *values[1], *values[2], *values[3]);
     }},
    {"SetProxy", InvokeKind::method, 3, 2, false,
     [](Component& self, Args args, Value&) {
       std::optional<int> setting = int_argument(argument(args, 0));
       std::optional<std::u16string> server = string_argument(argument(args, 1));
       std::optional<std::u16string> bypass = string_argument(argument(args, 2));
       return setting && server && bypass && as_request(self).set_proxy(*setting, *server, *bypass);
     }},
    {"Open", InvokeKind::method, 3, 1, false,
     [](Component& self, Args args, Value&) {
       std::optional<std::u16string> method = string_argument(argument(args, 0));
       std::optional<std::u16string> url = string_argument(argument(args, 1));
       const Value& async_value = argument(args, 2);
       // An absent async argument means synchronous; open refuses true.
       std::optional<bool> async = is_missing(async_value) ? false : bool_argument(async_value);
       return method && url && async && as_request(self).open(*method, *url, *async);
     }},
    {"Option", InvokeKind::property_get, 1, 0, false,
     [](Component& self, Args args, Value& result) {
       std::optional<int> index = int_argument(argument(args, 0));
       return index && as_request(self).read_option(*index, result);
     }},
    {"Option", InvokeKind::property_put, 2, 0, false,
     [](Component& self, Args args, Value&) {
       std::optional<int> index = int_argument(argument(args, 0));
       return index && as_request(self).write_option(*index, argument(args, 1));
     }},
    {"SetCredentials", InvokeKind::method, 3, 0, false,
     [](Component& self, Args args, Value&) {
       std::optional<std::u16string> user = string_argument(argument(args, 0));
       std::optional<std::u16string> password = string_argument(argument(args, 1));
       std::optional<int> target = int_argument(argument(args, 2));
       return user && password && target &&
              as_request(self).set_credentials(*user, *password, *target);
     }},
    {"SetRequestHeader", InvokeKind::method, 2, 0, false,
     [](Component& self, Args args, Value&) {
       std::optional<std::u16string> name = string_argument(argument(args, 0));
       std::optional<std::u16string> value = string_argument(argument(args, 1));
       return name && value && as_request(self).set_request_header(*name, *value);
     }},
    {"Send", InvokeKind::method, 1, 1, false,
     [](Component& self, Args args, Value&) {
       // A body that cannot convert fails the call before send runs, so request_ keeps its earlier
       // body.
       std::optional<std::string> body = body_argument(argument(args, 0));
       return body && as_request(self).send(std::move(*body));
     }},
    {"ResponseBody", InvokeKind::property_get, 0, 0, false,
     [](Component& self, Args, Value& result) {
       const std::string& body = as_request(self).response().body;
       // The bytes are copied as received; this is empty before any Send and after a failed one,
       // because the exchange resets the response.
       result = Value::make_bytes(std::vector<std::uint8_t>(body.begin(), body.end()));
       return true;
     }},
    {"ResponseText", InvokeKind::property_get, 0, 0, false,
     [](Component& self, Args, Value& result) {
       result = Value::make_string(as_request(self).response_text());
       return true;
     }},
    {"GetAllResponseHeaders", InvokeKind::method, 0, 0, false,
     [](Component& self, Args, Value& result) {
       result = Value::make_string(as_request(self).all_response_headers());
       return true;
     }},
    {"GetResponseHeader", InvokeKind::method, 1, 0, false,
     [](Component& self, Args args, Value& result) {
       std::optional<std::u16string> name = string_argument(argument(args, 0));
       std::u16string value;
       if (!name || !as_request(self).response_header(*name, value)) return false;
       result = Value::make_string(std::move(value));
       return true;
     }},
    {"Status", InvokeKind::property_get, 0, 0, false,
     [](Component& self, Args, Value& result) {
       result = Value::make_int(as_request(self).response().status);
       return true;
     }},
    {"StatusText", InvokeKind::property_get, 0, 0, false,
     [](Component& self, Args, Value& result) {
       // The status text holds the bytes the exchange recovered from the system's text, decoded
       // here as UTF-8.
       result = Value::make_string(decode_text(as_request(self).response().status_text, "UTF-8"));
       return true;
     }},
};

}  // namespace

std::span<const Member> HttpRequestComponent::members() const { return MEMBERS; }

bool HttpRequestComponent::set_timeouts(int resolve_ms, int connect_ms, int send_ms,
                                        int receive_ms) {
  // Stored unchecked: the WinHTTP exchange clamps negatives to 0, and a positive receive_ms also
  // becomes the deadline for the whole exchange.
  request_.timeouts = {.resolve_ms = resolve_ms,
                       .connect_ms = connect_ms,
                       .send_ms = send_ms,
                       .receive_ms = receive_ms};
  return true;
}

bool HttpRequestComponent::set_proxy(int setting, const std::u16string& server,
                                     const std::u16string& bypass) {
  if (setting == PROXY_SETTING_DEFAULT || setting == PROXY_SETTING_DIRECT) {
    request_.proxy.clear();
    request_.proxy_bypass.clear();
    return true;
  }
  // A named setting with an empty server is refused and leaves the previous proxy in place. The
  // exchange turns the bypass list's commas into semicolons.
  if (setting != PROXY_SETTING_NAMED || server.empty()) return false;
  request_.proxy = utf16_to_utf8(server);
  request_.proxy_bypass = utf16_to_utf8(bypass);
  return true;
}

// Opening starts a new request: headers, credentials and the last response are dropped, while
// time-outs, proxy and options stay with the object. They are dropped also when the request is
// refused, which leaves the object unopened: nothing of an earlier request can be sent again.
bool HttpRequestComponent::open(const std::u16string& method, const std::u16string& url,
                                bool async) {
  request_.server_headers.clear();
  request_.proxy_headers.clear();
  request_.server_user.clear();
  request_.server_password.clear();
  request_.proxy_user.clear();
  request_.proxy_password.clear();
  request_.body.clear();
  response_ = {};
  opened_ = false;
  std::string method_text = utf16_to_utf8(method);
  std::string url_text = utf16_to_utf8(url);
  // The method must be a header token, so "GET" passes and "GE T" is refused. Because the fields
  // above are already cleared, a refusal leaves nothing to send.
  if (async || !is_valid_header(method_text, "") || !is_http_url(url_text)) return false;
  request_.method = std::move(method_text);
  request_.url = std::move(url_text);
  opened_ = true;
  return true;
}

bool HttpRequestComponent::set_credentials(const std::u16string& user,
                                           const std::u16string& password, int target) {
  // Credentials are taken only after a successful open, which is also what clears them.
  if (!opened_) return false;
  if (target == CREDENTIALS_FOR_SERVER) {
    request_.server_user = utf16_to_utf8(user);
    request_.server_password = utf16_to_utf8(password);
    return true;
  }
  if (target == CREDENTIALS_FOR_PROXY) {
    request_.proxy_user = utf16_to_utf8(user);
    request_.proxy_password = utf16_to_utf8(password);
    return true;
  }
  return false;
}

// Proxy-Authorization is meant for the proxy: it goes there and never on to the server, so the
// proxy's credentials do not leak to every site reached through it.
bool HttpRequestComponent::set_request_header(const std::u16string& name,
                                              const std::u16string& value) {
  std::string name_text = utf16_to_utf8(name);
  std::string value_text = utf16_to_utf8(value);
  if (!opened_ || !is_valid_header(name_text, value_text)) return false;
  // Matched ignoring case, so "proxy-authorization" is routed too; the stored line keeps the
  // caller's spelling. The exchange reads only Basic credentials from proxy_headers.
  std::vector<std::string>& list = same_ascii_name(name_text, "Proxy-Authorization")
                                       ? request_.proxy_headers
                                       : request_.server_headers;
  list.push_back(header_wire_line(name_text, value_text));
  return true;
}

bool HttpRequestComponent::send(std::string body) {
  if (!opened_) return false;
  request_.body = std::move(body);
  // Peer verification is off only when all three chain bits are set, and host checking is off with
  // the name bit. For example, 0x3300 turns both off, while 0x0100 alone still verifies the chain.
  constexpr int CHAIN_ERRORS = IGNORE_UNKNOWN_AUTHORITY | IGNORE_WRONG_USAGE | IGNORE_INVALID_DATE;
  request_.verify_peer = (ignored_certificate_errors_ & CHAIN_ERRORS) != CHAIN_ERRORS;
  request_.verify_host = (ignored_certificate_errors_ & IGNORE_INVALID_NAME) == 0;
  // response_ is filled only on success; on failure the exchange leaves it empty.
  return perform_http_exchange(request_, response_);
}

// Reads touch result only for the two known indexes.
bool HttpRequestComponent::read_option(int index, Value& result) const {
  if (index == OPTION_IGNORED_CERTIFICATE_ERRORS) {
    result = Value::make_int(ignored_certificate_errors_);
    return true;
  }
  if (index == OPTION_ENABLE_REDIRECTS) {
    result = Value::make_bool(request_.follow_redirects);
    return true;
  }
  return false;
}

bool HttpRequestComponent::write_option(int index, const Value& value) {
  if (index == OPTION_IGNORED_CERTIFICATE_ERRORS) {
    std::optional<int> flags = int_argument(value);
    if (!flags) return false;
    // Stored as given; send reads only the four known bits.
    ignored_certificate_errors_ = *flags;
    return true;
  }
  if (index == OPTION_ENABLE_REDIRECTS) {
    std::optional<bool> follow = bool_argument(value);
    if (!follow) return false;
    request_.follow_redirects = *follow;
    return true;
  }
  return false;
}

// Lines are joined with CRLF between them and no CRLF after the last one.
std::u16string HttpRequestComponent::all_response_headers() const {
  std::string joined;
  for (const std::string& line : response_.header_lines) {
    if (!joined.empty()) joined.append("\r\n");
    joined.append(line);
  }
  return decode_text(joined, "UTF-8");
}

bool HttpRequestComponent::response_header(const std::u16string& name,
                                           std::u16string& value) const {
  // A header that is absent fails the call rather than giving an empty string.
  std::optional<std::string_view> found = header_value(response_.header_lines, utf16_to_utf8(name));
  if (!found) return false;
  value = decode_text(*found, "UTF-8");
  return true;
}

std::u16string HttpRequestComponent::response_text() const {
  std::optional<std::string_view> content_type =
      header_value(response_.header_lines, "Content-Type");
  // With no Content-Type, or none with a charset, an empty charset name is passed on to
  // decode_text.
  return decode_text(response_.body, content_type ? charset_of(*content_type) : "");
}

// Each call gives a new object with its own request and response state.
ObjectRef make_http_request_component() { return std::make_shared<HttpRequestComponent>(); }

// Every program that links this target can create the request component by name: the target's link
// options name this anchor, so this file is always linked.
extern "C" const char tts_http_request_component = 0;
namespace {
// The factory is registered under HTTP_REQUEST_PROG_ID when this static object is constructed.
const RegisteredComponent g_registration(HTTP_REQUEST_PROG_ID, "", make_http_request_component);
}  // namespace

}  // namespace platform
