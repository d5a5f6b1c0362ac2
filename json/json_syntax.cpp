/*
 * Checks JSON text in one left-to-right pass. A Scanner holds a cursor into the text, and its
 * token readers move the cursor only over what they accept. check_json_text drives the Scanner as
 * a state machine: an Expect value says which token may come next, and a vector of bools stands
 * for the open containers. Any rejected token returns a default JsonTextShape at once, so a failed
 * check never reports a partial depth or is_string.
 */
#include "json/json_syntax.h"

#include <algorithm>
#include <vector>

#include "json/gbk_character.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  // '\0' past the end: never valid where a token is expected.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Consumes the character only when it matches, so an optional token costs nothing when absent;
  // number() relies on this for its sign, point and exponent.
  bool take(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(text_[at_])) ++at_;
  }

  // After the opening quote; consumes the closing one.
  bool string() {
    while (!at_end()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      // Raw bytes below 0x20 fail the check; inside a string they are allowed only as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (!escape()) return false;
      } else {
        // Moves by whole characters, so the trail byte of a two-byte character is never tested as
        // a quote or backslash.
        at_ += gbk_character_length(text_, at_);
      }
    }
    return false;
  }

  bool number() {
    take('-');
    // A number begins with either a lone 0 or a digit 1 to 9 and more digits. "01" reads as 0 and
    // leaves the 1, which the caller then rejects because it is neither a comma nor a close.
    if (!take('0')) {
      if (peek() < '1' || peek() > '9') return false;
      skip_digits();
    }
    // A point or an exponent marker must be followed by at least one digit, so "1." and "1e+"
    // fail.
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool word(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

 private:
  // After the backslash.
  bool escape() {
    const char c = peek();
    if (c == 'u') {
      if (text_.size() - at_ < 5) return false;
      for (std::size_t i = 1; i <= 4; ++i) {
        if (!is_hex_digit(text_[at_ + i])) return false;
      }
      at_ += 5;
      return true;
    }
    // At the end of the text peek gives '\0', which is not in this list, so a trailing backslash
    // fails.
    if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos) return false;
    ++at_;
    return true;
  }

  void skip_digits() {
    while (is_digit(peek())) ++at_;
  }
  bool digits() {
    if (!is_digit(peek())) return false;
    skip_digits();
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// What may come next, given what came before.
enum class Expect { value, value_or_close, name, name_or_close, after_value };

}  // namespace

JsonTextShape check_json_text(std::string_view text) {
  Scanner scanner(text);
  std::vector<bool> open;  // one entry per open container: true for an object, false for an array
  JsonTextShape shape;
  Expect expect = Expect::value;
  for (;;) {
    scanner.skip_blanks();
    if (expect == Expect::after_value) {
      // With no container open the single value is complete, and only blanks may follow it.
      if (open.empty()) {
        shape.valid = scanner.at_end();
        return shape.valid ? shape : JsonTextShape{};
      }
      if (scanner.take(',')) {
        // After a comma an object wants a name and an array wants a value, never a close, so
        // "[1,]" fails at the ].
        expect = open.back() ? Expect::name : Expect::value;
      } else if (scanner.take(open.back() ? '}' : ']')) {
        open.pop_back();
      } else {
        return {};
      }
      continue;
    }
    // A close is accepted here only straight after an opening, which is how {} and [] are read.
    if ((expect == Expect::name_or_close && scanner.take('}')) ||
        (expect == Expect::value_or_close && scanner.take(']'))) {
      open.pop_back();
      expect = Expect::after_value;
      continue;
    }
    if (expect == Expect::name || expect == Expect::name_or_close) {
      if (!scanner.take('"') || !scanner.string()) return {};
      scanner.skip_blanks();
      if (!scanner.take(':')) return {};
      expect = Expect::value;
      continue;
    }
    const char c = scanner.peek();
    if (c == '{' || c == '[') {
      scanner.take(c);
      open.push_back(c == '{');
      shape.depth = std::max(shape.depth, open.size());
      expect = c == '{' ? Expect::name_or_close : Expect::value_or_close;
      continue;
    }
    bool read;
    if (c == '"') {
      scanner.take('"');
      read = scanner.string();
      // Only a top-level string sets is_string; strings inside containers leave it false.
      shape.is_string = open.empty();
    } else if (c == '-' || is_digit(c)) {
      read = scanner.number();
    } else {
      read = scanner.word("true") || scanner.word("false") || scanner.word("null");
    }
    if (!read) return {};
    expect = Expect::after_value;
  }
}
