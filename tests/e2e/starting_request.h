// The request that "合成" sends with the window as it starts, as the service receives it: the same
// from every build of the program, whichever platform carries it.
//
//   expect_starting_request(recorder.requests().front(), {"Host", "Content-Length"});
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "https_recorder.h"

namespace tts_e2e {

// The form fields after "value" and "voice", the same in every request.
inline const std::string FIXED_FIELDS = "&volume=50&speech_rate=0&pitch_rate=0&type=1";

// `transport_headers` are those the platform's transport adds of its own accord (Host and
// Content-Length; WinHTTP also Connection): the rest are the headers the program hands over, which
// must arrive in their order.
inline void expect_starting_request(const tts_test::RecordedRequest& request,
                                    const std::vector<std::string>& transport_headers) {
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/functions/tts/text");
  std::vector<std::string> names = request.header_names();
  std::erase_if(names, [&](const std::string& name) {
    return std::find(transport_headers.begin(), transport_headers.end(), name) !=
           transport_headers.end();
  });
  EXPECT_EQ(names, (std::vector<std::string>{"User-Agent", "Accept", "Referer", "Accept-Language",
                                             "Content-Type"}))
      << request.raw;
  EXPECT_EQ(request.header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/50.0.2661.87 Safari/537.36");
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("Referer"), "https://localhost:18443/functions/tts/text");
  EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.body, "value=我是一只小小鸟&voice=Ruoxi" + FIXED_FIELDS);
}

}  // namespace tts_e2e
