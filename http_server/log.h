// The log of a program that serves with this server: one line per event on standard error, the
// program's name and the time first, written whole even when several threads log at once. The
// program logs its own events here too, so that all of them share one stream and one form.
//
//   log_line("closed 127.0.0.2: no request within 5 s");
//   // tts-service 2024-05-01 12:00:00 closed 127.0.0.2: no request within 5 s
#pragma once

#include <string_view>

namespace http_server {

void log_line(std::string_view message);

}  // namespace http_server
