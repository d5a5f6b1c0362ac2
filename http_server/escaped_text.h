// Text written the way URIs and form fields are: letters, digits, a set of other characters, and
// percent escapes of two hexadecimal digits.
//
//   is_escaped_text("a%20b~", "-._~")   // true
//   is_escaped_text("a%2", "-._~")      // false: an escape needs two digits
//   is_escaped_text("a b", "-._~")      // false: the space is not in the set
#pragma once

#include <string_view>

namespace http_server {

bool is_escaped_text(std::string_view text, std::string_view allowed);

}  // namespace http_server
