// Searching, replacing, splitting, trimming and case folding along the double-byte walk: tables of
// cases, then every short text over a small alphabet against a literal step-by-step walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/text.h"

namespace {

// Bytes outside printable ASCII as \xHH, so that a failing case can be read.
std::string shown(std::string_view t) {
  // Wraps the text in single quotes so that empty and blank-only texts stay visible in a failure
  // message. For example, the pair B0 A1 followed by 'a' prints as '\xB0\xA1a'.
  std::string out = "'";
  for (const char c : t) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // The four characters of \xHH plus the terminating NUL need five bytes, so eight is enough
      // for any byte value.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "'";
}

// Prints an omitted start or count as "absent", so it cannot be confused with an explicit 0, which
// the replace and split cases treat differently from no value.
std::string shown(const std::optional<int>& n) { return n ? std::to_string(*n) : "absent"; }

// Copies the list into a vector so that EXPECT_EQ can compare it with a std::vector<Text> and
// print each element when it fails.
std::vector<Text> elements(const TextArray& list) { return {list.begin(), list.end()}; }

// "啊" is the GBK pair B0 A1; "丂" is 81 40, whose second byte is '@'.
const Text AH = "\xB0\xA1";
// Its second byte is 0x40, so a byte-wise search would see an '@' inside it. Many cases rely on
// this to check that searches step over whole characters.
const Text KAO = "\x81\x40";
// Trimming counts this pair as a blank, alongside the ASCII space.
const Text FULL_WIDTH_SPACE = "\xA1\xA1";

// start is the 1-based position where the search begins, nullopt when none is given. expected is
// the 1-based position of the match, or -1 when there is none.
struct FindCase {
  Text t;
  Text needle;
  std::optional<int> start;
  bool ignore_case;
  int expected;
};

TEST(FindText, Cases) {
  const FindCase cases[] = {
      {"abcabc", "bc", std::nullopt, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 6, false, -1},
      {"abcabc", "bc", 7, false, -1},
      {"abcabc", "bc", 0, false, 2},
      {"abcabc", "bc", -5, false, 2},
      {"abc", "", std::nullopt, false, 1},
      {"abc", "", 3, false, 1},
      {"abc", "", 4, false, -1},
      {"", "", std::nullopt, false, -1},
      {"ab", "abc", std::nullopt, false, -1},
      {"Content-Type: x", "content-type:", std::nullopt, true, 1},
      {"Content-Type: x", "content-type:", std::nullopt, false, -1},
      {"x中文", "文", std::nullopt, false, 4},
      // A needle across the boundary of two characters is not there.
      {AH + AH, "\xA1\xB0", std::nullopt, false, -1},
      // A second byte that equals an ASCII byte is not that ASCII character.
      {KAO + "@", "@", std::nullopt, false, 3},
      {KAO + KAO + KAO, "@", std::nullopt, false, -1},
      {"a" + AH + "b", "\xB0", std::nullopt, false, 2},
      // The walk counts its steps from the start, even inside a character.
      {AH + FULL_WIDTH_SPACE, FULL_WIDTH_SPACE, 2, false, 2},
      {AH + FULL_WIDTH_SPACE, FULL_WIDTH_SPACE, std::nullopt, false, 3},
      // Folding touches the ASCII letters only.
      {"\xC1", "\xE1", std::nullopt, true, -1},
      {"[x]", "{X}", std::nullopt, true, -1},
      {"@", "`", std::nullopt, true, -1},
  };
  // In the start-2 case the walk begins at byte offset 1, inside AH, and sees A1 A1 there, so it
  // reports 2. Starting from the beginning, it steps over AH whole and finds the full-width space
  // only at 3. Zero and negative starts behave as no start at all.
  for (const auto& c : cases) {
    // Names the failing case, since every case in the loop shares the same source location.
    SCOPED_TRACE(shown(c.t) + " " + shown(c.needle) + " start " + shown(c.start) +
                 (c.ignore_case ? " ignoring case" : ""));
    EXPECT_EQ(find_text(c.t, c.needle, c.start, c.ignore_case), c.expected);
  }
}

TEST(FindText, LongRunsOfDoubleByteCharactersKeepTheirBoundaries) {
  // Every '@' but the last is the second byte of "丂": the walk must reject them all.
  Text t;
  for (int i = 0; i < 10000; ++i) t += KAO;
  // 10000 copies of KAO take 20000 bytes, so the trailing '@' sits at offset 20000, which is
  // position 20001.
  EXPECT_EQ(find_text(t + "@", "@"), static_cast<int>(t.size()) + 1);
  // The bytes '@' 81 40 do occur from offset 2 on, but every such '@' is a second byte, so no
  // match may start there.
  EXPECT_EQ(find_text("x" + t, "@" + KAO), -1);
  // 'x' takes offset 0 and the run takes offsets 1 to 20000, so the first real '@' is at offset
  // 20001, which is position 20002.
  EXPECT_EQ(find_text("x" + t + "@@", "@@"), static_cast<int>(t.size()) + 2);
}

TEST(FindTextReverse, Cases) {
  // Here start confines the search to the first start−1 bytes, and a match must lie wholly inside
  // them. With start 6 the region is five bytes, so the 'bc' at offsets 4 and 5 is cut off and the
  // one at position 2 is the last. A start of 1 or less leaves no region.
  const FindCase cases[] = {
      {"abcabc", "bc", std::nullopt, false, 5},
      {"abcabc", "bc", 7, false, 5},
      {"abcabc", "bc", 99, false, 5},
      {"abcabc", "bc", 6, false, 2},
      {"abcabc", "bc", 1, false, -1},
      {"abcabc", "bc", -3, false, -1},
      {"abc", "", 2, false, 1},
      {"abc", "", 1, false, -1},
      {"aaaa", "aa", std::nullopt, false, 3},  // overlapping occurrences all count
      {"ABab", "ab", std::nullopt, true, 3},
      {"ABxx", "ab", std::nullopt, true, 1},
      {KAO + "@", "@", std::nullopt, false, 3},
      {KAO, "@", std::nullopt, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.t) + " " + shown(c.needle) + " start " + shown(c.start) +
                 (c.ignore_case ? " ignoring case" : ""));
    EXPECT_EQ(find_text_reverse(c.t, c.needle, c.start, c.ignore_case), c.expected);
  }
}

TEST(ReplaceText, Cases) {
  struct Case {
    Text t, find, replacement;
    std::optional<int> start, count;
    bool case_sensitive;
    Text expected;
  };
  // 'aaaa' with 'aa' gives 'aa' because a match consumes its bytes before the search goes on, so
  // occurrences do not overlap. A count of -1 means no limit, and start 3 leaves the first two
  // bytes unchanged.
  const Case cases[] = {
      {"aXbXc", "X", "--", std::nullopt, std::nullopt, true, "a--b--c"},
      {"aXbXc", "X", "--", 3, std::nullopt, true, "aXb--c"},
      {"aXbXc", "X", "--", std::nullopt, 1, true, "a--bXc"},
      {"aXbXc", "X", "--", std::nullopt, -1, true, "a--b--c"},
      {"aXbXc", "X", "--", std::nullopt, 0, true, "aXbXc"},
      {"aXbXc", "X", "--", 6, std::nullopt, true, "aXbXc"},
      {"aaaa", "aa", "a", std::nullopt, std::nullopt, true, "aa"},
      {"aaa", "a", "aa", std::nullopt, std::nullopt, true, "aaaaaa"},
      {"Cookie: a=1", "cookie:", "", std::nullopt, std::nullopt, false, " a=1"},
      {"Cookie: a=1", "cookie:", "", std::nullopt, std::nullopt, true, "Cookie: a=1"},
      {"abc", "", "x", std::nullopt, std::nullopt, true, "abc"},
      {"", "a", "x", std::nullopt, std::nullopt, true, ""},
      {AH + AH, "\xA1\xB0", "x", std::nullopt, std::nullopt, true, AH + AH},
      {KAO + "@" + KAO, "@", "at", std::nullopt, std::nullopt, true, KAO + "at" + KAO},
      {"x=\"#引号\"", "#引号", "\"", std::nullopt, std::nullopt, true, "x=\"\"\""},
      // A lone lead byte at the end is kept.
      {"a\xB0", "a", "b", std::nullopt, std::nullopt, true, "b\xB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.t) + " " + shown(c.find) + " -> " + shown(c.replacement) + " start " +
                 shown(c.start) + " count " + shown(c.count) +
                 (c.case_sensitive ? "" : " ignoring case"));
    // Both sides go through shown so that a mismatch in non-ASCII bytes prints readably.
    EXPECT_EQ(shown(replace_text(c.t, c.find, c.replacement, c.start, c.count, c.case_sensitive)),
              shown(c.expected));
  }
}

TEST(SplitText, Cases) {
  struct Case {
    Text t, delimiter;
    std::optional<int> max_count;
    std::vector<Text> expected;
  };
  // A delimiter at the very end adds no empty last piece, while one at the start or two in a row
  // give empty pieces. max_count caps the number of pieces, and 0 or below gives none.
  const Case cases[] = {
      {"a\r\nb\r\n", "\r\n", std::nullopt, {"a", "b"}},
      {"\r\na", "\r\n", std::nullopt, {"", "a"}},
      {"", "\r\n", std::nullopt, {}},
      {"abc", "", std::nullopt, {"abc"}},
      {"a,b,c", ",", std::nullopt, {"a", "b", "c"}},
      {"a,b,c", ",", 2, {"a", "b"}},
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,b,c", ",", 0, {}},
      {"a,b,c", ",", -1, {}},
      {",a,,b,", ",", std::nullopt, {"", "a", "", "b"}},
      {",", ",", std::nullopt, {""}},
      {KAO + "@" + KAO, "@", std::nullopt, {KAO, KAO}},
      {"中,文", ",", std::nullopt, {"中", "文"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.t) + " on " + shown(c.delimiter) + " max " + shown(c.max_count));
    EXPECT_EQ(elements(split_text(c.t, c.delimiter, c.max_count)), c.expected);
  }
  // Called with the text alone, split_text splits this text at its commas.
  EXPECT_EQ(elements(split_text("a,b,c")), (std::vector<Text>{"a", "b", "c"}));
}

TEST(TrimBoth, Cases) {
  // Only the ASCII space and the A1 A1 pair count as blanks, so tab, CR and LF stay. In AH + "\xA1
  // " the walk steps from offset 0 to 2 and takes A1 20 as one character, so the space never
  // starts a character and nothing is trimmed.
  const std::pair<Text, Text> cases[] = {
      {" \t a \r\n ", "\t a \r\n"},
      {"  " + FULL_WIDTH_SPACE + " " + FULL_WIDTH_SPACE, ""},
      {FULL_WIDTH_SPACE + "a b" + FULL_WIDTH_SPACE + " ", "a b"},
      {"", ""},
      {"a", "a"},
      // "\xB0\xA1" ends in 0xA1 and "\xA1 " is one character: neither is a blank.
      {AH + " ", AH},
      {AH + "\xA1 ", AH + "\xA1 "},
      {" " + AH + FULL_WIDTH_SPACE, AH},
      {"\xA1", "\xA1"},
      {"a\xA1", "a\xA1"},
  };
  for (const auto& [t, expected] : cases) {
    SCOPED_TRACE(shown(t));
    EXPECT_EQ(shown(trim_both(t)), shown(expected));
  }
}

TEST(ToUpper, FoldsAsciiLettersAndLeavesEveryDoubleByteCharacter) {
  EXPECT_EQ(to_upper("abc xyz ABC 09@[`{"), "ABC XYZ ABC 09@[`{");
  // "\x81\x61" is one character whose second byte happens to be 'a'.
  EXPECT_EQ(shown(to_upper("a\x81\x61"
                           "a中文z")),
            shown("A\x81\x61"
                  "A中文Z"));
  // Long stretches go a block at a time; a character straddling a block edge still counts.
  Text long_text(31, 'a');
  // The 31 'a' bytes put the lead byte 81 at offset 31 and its 'a'-valued second byte at offset
  // 32. That pair must stay unchanged while every single 'a' and 'b' around it folds.
  long_text += "\x81\x61" + Text(40, 'b');
  EXPECT_EQ(shown(to_upper(long_text)), shown(Text(31, 'A') + "\x81\x61" + Text(40, 'B')));
}

TEST(Markers, BeforeAfterAndBetween) {
  EXPECT_EQ(text_before("k=v=w", "="), "k");
  EXPECT_EQ(text_after("k=v=w", "="), "w");
  EXPECT_EQ(text_before("flag", "="), "");
  EXPECT_EQ(text_after("flag", "="), "");
  // Negative positions: text_before searches backwards, text_after forwards.
  EXPECT_EQ(text_before("k=v=w", "=", -1), "k=v");
  EXPECT_EQ(text_before("k=v=w", "=", -2), "k");
  EXPECT_EQ(text_after("k=v=w", "=", -1), "v=w");
  EXPECT_EQ(text_after("k=v=w", "=", -3), "w");
  EXPECT_EQ(text_before("k=v=w", "=", 3), "k=v");
  EXPECT_EQ(text_after("k=v=w", "=", 2), "v=w");
  // A position far outside the text, including INT_MIN, yields an empty text rather than ending
  // the program. The last flag in the calls below ignores case.
  EXPECT_EQ(text_after("k=v=w", "=", 99), "");
  EXPECT_EQ(text_before("k=v=w", "=", -99), "");
  EXPECT_EQ(text_after("k=v=w", "=", std::numeric_limits<int>::min()), "");
  EXPECT_EQ(text_before("Key=1", "key=", 0, true), "");
  EXPECT_EQ(text_after("Key=1", "key=", 0, true), "1");

  EXPECT_EQ(text_between("Set-Cookie: a=1; Path=/", "Set-Cookie:", ";"), " a=1");
  // The marker #引号 stands for a double quote here: it matches the '"' characters around v.
  EXPECT_EQ(text_between("x=\"v\" y", "#引号", "#引号"), "v");
  EXPECT_EQ(text_between("name=\"v\"", "name=#引号", "#引号"), "v");
  EXPECT_EQ(text_between("a[]", "[", "]"), "");
  // A missing or misordered end marker gives an empty text. In the next case, position 4 starts
  // the search at the first ']', so the second bracketed part is the one found.
  EXPECT_EQ(text_between("a[b", "[", "]"), "");
  EXPECT_EQ(text_between("a]b[", "[", "]"), "");
  EXPECT_EQ(text_between("a[b]c[d]", "[", "]", 4), "d");
  EXPECT_EQ(text_between("a[b]", "[", ""), "");
  EXPECT_EQ(text_between("<A>x</a>", "<a>", "</A>", std::nullopt, true), "x");
}

// The operations as the walk describes them, one step at a time: the reference that the fast
// implementations must agree with.
namespace walk {

// Any byte from 0x80 up is taken as a lead byte with one byte after it, even when it is the last
// byte of the text. Callers loop while at is below the end, so stepping one byte past the end
// still stops them.
std::size_t step(std::string_view t, std::size_t at) {
  return static_cast<unsigned char>(t[at]) >= 0x80 ? 2 : 1;
}

// Only A–Z fold. Pairs such as '[' and '{' or '@' and '`', which also differ by 32, stay distinct.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// end bounds the match instead of the text size, so the reverse search can keep matches inside its
// region. No caller passes an at beyond end, so end - at does not wrap.
bool matches_at(std::string_view t, std::size_t at, std::string_view needle, bool ignore_case,
                std::size_t end) {
  if (end - at < needle.size()) return false;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    const char a = t[at + i], b = needle[i];
    if (ignore_case ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// Turns a 1-based start into a byte offset: start 3 gives 2, while nullopt, 1, 0 and negative
// starts all give 0.
std::size_t offset(std::optional<int> start) { return start && *start > 1 ? *start - 1 : 0; }

// A start beyond the text gives -1 before the empty needle is checked. So an empty needle in an
// empty text is not found, while in "abc" it is found at 1.
int find(std::string_view t, std::string_view needle, std::optional<int> start, bool ic) {
  if (offset(start) >= t.size()) return -1;
  if (needle.empty()) return 1;
  for (std::size_t at = offset(start); at < t.size(); at += step(t, at)) {
    if (matches_at(t, at, needle, ic, t.size())) return static_cast<int>(at + 1);
  }
  return -1;
}

// Every match inside the region is recorded and the last one wins, so overlapping matches count.
// In "aaaa" the walk matches at offsets 0, 1 and 2 and returns 3.
int find_reverse(std::string_view t, std::string_view needle, std::optional<int> start, bool ic) {
  std::size_t region = t.size();
  if (start) {
    if (*start - 1 <= 0) return -1;
    region = std::min<std::size_t>(region, *start - 1);
  }
  if (region == 0) return -1;
  if (needle.empty()) return 1;
  int last = -1;
  for (std::size_t at = 0; at < region; at += step(t, at)) {
    if (matches_at(t, at, needle, ic, region)) last = static_cast<int>(at + 1);
  }
  return last;
}

// Unmatched characters are copied a whole step at a time, so a match can never begin on a second
// byte. A lone lead byte at the end is still copied, because substr stops at the end of the text.
Text replace(std::string_view t, std::string_view find, std::string_view replacement,
             std::optional<int> start, std::optional<int> count, bool ic) {
  int left = count.value_or(-1);
  if (t.empty() || find.empty() || left == 0 || offset(start) >= t.size()) return Text(t);
  Text out(t.substr(0, offset(start)));
  std::size_t at = offset(start);
  while (at < t.size() && left != 0) {
    if (matches_at(t, at, find, ic, t.size())) {
      out += replacement;
      at += find.size();
      --left;
    } else {
      out += t.substr(at, step(t, at));
      at += step(t, at);
    }
  }
  // Once the count is used up, the rest of the text is appended untouched.
  if (at < t.size()) out += t.substr(at);
  return out;
}

std::vector<Text> split(std::string_view t, std::string_view delimiter,
                        std::optional<int> max_count) {
  // A negative max_count is clamped to 0 and returns nothing. Without a max_count, left starts at
  // -1 and its decrement never reaches 0, so the number of pieces is unlimited.
  int left = max_count ? std::max(*max_count, 0) : -1;
  if (t.empty() || left == 0) return {};
  if (delimiter.empty()) return {Text(t)};
  std::vector<Text> pieces;
  std::size_t piece = 0;
  for (std::size_t at = 0; at < t.size();) {
    if (matches_at(t, at, delimiter, false, t.size())) {
      pieces.emplace_back(t.substr(piece, at - piece));
      at += delimiter.size();
      piece = at;
      if (--left == 0) return pieces;
    } else {
      at += step(t, at);
    }
  }
  // A piece after the last delimiter is added only if bytes remain, so "," gives one empty piece
  // and no trailing one.
  if (piece < t.size()) pieces.emplace_back(t.substr(piece));
  return pieces;
}

bool blank_at(std::string_view t, std::size_t at) {
  // Looks at raw bytes. trim calls it only where a character starts, so an A1 that is a second
  // byte, followed by another A1, is not taken for a blank.
  return t[at] == ' ' || (t.substr(at, 2) == "\xA1\xA1");
}

// Leading blanks go first. Then end marks the start of the latest run of blanks the walk meets,
// and becomes the text size if the text does not end in such a run. For AH + " ", the walk sees AH
// at 0 and a space at 2, so the result is AH.
Text trim(std::string_view t) {
  std::size_t begin = 0;
  while (begin < t.size() && blank_at(t, begin)) begin += t[begin] == ' ' ? 1 : 2;
  std::size_t end = t.size();
  bool in_run = false;
  for (std::size_t at = begin; at < t.size(); at += step(t, at)) {
    if (!blank_at(t, at)) {
      in_run = false;
    } else if (!in_run) {
      in_run = true;
      end = at;
    }
  }
  if (!in_run) end = t.size();
  return Text(t.substr(begin, end - begin));
}

// Only bytes where a character starts are folded, so a second byte equal to 'a' through 'z' keeps
// its value.
Text upper(std::string_view t) {
  Text out(t);
  for (std::size_t at = 0; at < out.size(); at += step(out, at)) {
    if (out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 32);
  }
  return out;
}

}  // namespace walk

// Every text of up to `max_length` bytes over `alphabet`.
std::vector<Text> all_texts(std::string_view alphabet, std::size_t max_length) {
  // Grows the list breadth first, extending each text still shorter than max_length by every
  // letter. Five letters and length 5 give 1 + 5 + 25 + 125 + 625 + 3125 = 3906 texts, and length
  // 2 gives 31 needles.
  std::vector<Text> texts{""};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() == max_length) continue;
    for (const char c : alphabet) texts.push_back(texts[i] + c);
  }
  return texts;
}

// Letters of both cases, a space, the full-width space byte and another lead byte: enough for
// second bytes that look like ASCII, pairs across character boundaries and lone lead bytes.
constexpr std::string_view ALPHABET = "aA \xA1\xB0";

TEST(WalkAgreement, EveryShortTextBehavesAsTheStepByStepWalk) {
  const std::vector<Text> texts = all_texts(ALPHABET, 5);
  const std::vector<Text> needles = all_texts(ALPHABET, 2);
  for (const Text& t : texts) {
    SCOPED_TRACE("text " + shown(t));
    ASSERT_EQ(shown(trim_both(t)), shown(walk::trim(t)));
    ASSERT_EQ(shown(to_upper(t)), shown(walk::upper(t)));
    for (const Text& needle : needles) {
      SCOPED_TRACE("needle " + shown(needle));
      // Starts run from none (0) up to two past the end, so starts beyond the text are covered
      // too.
      for (int start = 0; start <= static_cast<int>(t.size()) + 2; ++start) {
        const std::optional<int> s = start == 0 ? std::nullopt : std::optional<int>(start);
        for (const bool ic : {false, true}) {
          ASSERT_EQ(find_text(t, needle, s, ic), walk::find(t, needle, s, ic)) << shown(s) << ic;
          ASSERT_EQ(find_text_reverse(t, needle, s, ic), walk::find_reverse(t, needle, s, ic))
              << shown(s) << ic;
        }
      }
      for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(1)}) {
        for (const std::optional<int> start : {std::optional<int>(), std::optional<int>(2)}) {
          // replace_text takes a case-sensitivity flag while the walk takes an ignore-case flag,
          // so false on one side pairs with true on the other.
          ASSERT_EQ(shown(replace_text(t, needle, "<>", start, count, false)),
                    shown(walk::replace(t, needle, "<>", start, count, true)));
          ASSERT_EQ(shown(replace_text(t, needle, "<>", start, count, true)),
                    shown(walk::replace(t, needle, "<>", start, count, false)));
        }
        // The same count values double as max_count for splitting.
        ASSERT_EQ(elements(split_text(t, needle, count)), walk::split(t, needle, count));
      }
    }
  }
}

TEST(WalkAgreement, LongTextsBehaveAsTheStepByStepWalk) {
  // Long runs of lead-range bytes and long ASCII stretches take the paths that handle many bytes
  // at once; short texts never reach them.
  std::mt19937 random(7);
  // A1 and B0 appear three times each so that long runs of lead-range bytes form, and '@' can
  // follow them as a second byte.
  const std::string_view alphabet = "aA \xA1\xA1\xA1\xB0\xB0\xB0@";
  // The fixed seed makes every run draw the same texts, so a failure can be reproduced.
  for (int round = 0; round < 3000; ++round) {
    Text t;
    // Even rounds are mostly ASCII letters and spaces, which builds long ASCII stretches. Odd
    // rounds draw from the whole alphabet.
    const bool mostly_ascii = round % 2 == 0;
    for (std::size_t n = random() % 120; n > 0; --n) {
      t += mostly_ascii && random() % 8 != 0 ? "ab "[random() % 3]
                                             : alphabet[random() % alphabet.size()];
    }
    // The needle is cut from the text itself, so it is usually present. substr clips it at the end
    // of the text, and only an empty text gives an empty needle, which skips the searches.
    const std::size_t from = t.empty() ? 0 : random() % t.size();
    const Text needle = t.substr(from, 1 + random() % 3);
    SCOPED_TRACE("text " + shown(t) + " needle " + shown(needle));
    ASSERT_EQ(shown(to_upper(t)), shown(walk::upper(t)));
    ASSERT_EQ(shown(trim_both(t)), shown(walk::trim(t)));
    if (needle.empty()) continue;
    // Starts range from 0 to 3, and both 0 and 1 mean the beginning.
    const std::optional<int> start = static_cast<int>(random() % 4);
    ASSERT_EQ(find_text(t, needle, start, false), walk::find(t, needle, start, false));
    ASSERT_EQ(find_text_reverse(t, needle, std::nullopt, true),
              walk::find_reverse(t, needle, std::nullopt, true));
    ASSERT_EQ(shown(replace_text(t, needle, "<>", start, std::nullopt, true)),
              shown(walk::replace(t, needle, "<>", start, std::nullopt, false)));
    ASSERT_EQ(elements(split_text(t, needle)), walk::split(t, needle, std::nullopt));
  }
}

}  // namespace
