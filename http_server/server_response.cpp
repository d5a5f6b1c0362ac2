/*
 * Builds responses and their heads: the status line with a reason phrase, the handler's headers in
 * their order, then Content-Length and Connection, which response_head always writes itself.
 */
#include "http_server/server_response.h"

namespace http_server {
namespace {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      // Any other status still goes out with its own code, under the phrase "Unknown".
      return "Unknown";
  }
}

}  // namespace

Response text_response(int status, std::string_view text) {
  // Content-Type is the only header set here; length and Connection come from response_head.
  return Response{.status = status,
                  .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
                  .body = std::string(text)};
}

std::string response_head(const Response& response, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(reason_phrase(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers)
    head.append(name).append(": ").append(value).append("\r\n");
  head += "Content-Length: " + std::to_string(response.body_length()) + "\r\n";
  // keep_alive only picks the Connection value; the blank line that ends the head follows in both
  // cases.
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

}  // namespace http_server
