// An HTTP/1.1 answer as the handlers build it: status, header fields, and a body that is either
// held in memory (answers of a few hundred bytes) or a part of an open file (audio, streamed from
// the file and never read whole). Content-Length and Connection are added when it is sent.
//
//   Response r = text_response(404, "not found\n");
//   Response audio{.status = 206, .headers = {{"Content-Type", "audio/mpeg"}},
//                  .file = FileBody{std::move(fd), 100, 50}};
//   std::string head = response_head(audio, true);   // "HTTP/1.1 206 Partial Content\r\n..."
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_server/unique_fd.h"

namespace http_server {

struct FileBody {
  UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};  // unused when `file` is set
  std::optional<FileBody> file{};

  std::uint64_t body_length() const { return file ? file->length : body.size(); }
};

Response text_response(int status, std::string_view text);

// The status line and header fields, Content-Length and Connection included, up to the blank line.
std::string response_head(const Response& response, bool keep_alive);

}  // namespace http_server
