// The stream component through its member table, as late-bound callers reach it.
#include "platform/streams/stream_component.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/support/wine.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test gets a new stream, created by name once the thread is initialised; initialisation must
// come before create_object, and teardown undoes it.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ole_initialize();
    stream = create_object("ADODB.Stream");
    ASSERT_NE(stream, nullptr);
  }
  void TearDown() override { ole_uninitialize(); }

  // Looks up the member by name and kind; a missing member reports false, just like a refused
  // call. When the caller wants no result, it goes to a local.
  bool invoke(std::string_view name, InvokeKind kind, std::initializer_list<Value> args,
              Value* result = nullptr) {
    const Member* member = find_member(*stream, name, kind);
    if (member == nullptr) return false;
    const std::vector<Value> values(args);
    Value ignored;
    return member->invoke(*stream, values, result ? *result : ignored);
  }
  bool call(std::string_view name, std::initializer_list<Value> args = {},
            Value* result = nullptr) {
    return invoke(name, InvokeKind::method, args, result);
  }
  bool set(std::string_view property, Value value) {
    return invoke(property, InvokeKind::property_put, {std::move(value)});
  }
  // Ignores whether the read succeeded, so a refused get yields a default Value; the closed-stream
  // test reads this as ValueType::empty.
  Value get(std::string_view property) {
    Value result;
    invoke(property, InvokeKind::property_get, {}, &result);
    return result;
  }
  bool set_charset(std::u16string_view name) {
    return set("Charset", Value::make_string(std::u16string(name)));
  }

  // Opens the stream holding `bytes`, in text mode under `charset`, at position 0.
  void open_with(const Bytes& bytes, std::u16string_view charset) {
    // Type 1 is binary and 2 is text, as the mode checks below show. The bytes go in under binary,
    // then the position returns to 0, because Type and Charset can only change there.
    ASSERT_TRUE(set("Type", Value::make_int(1)));
    ASSERT_TRUE(call("Open"));
    ASSERT_TRUE(call("Write", {Value::make_bytes(bytes)}));
    ASSERT_TRUE(set("Position", Value::make_int(0)));
    ASSERT_TRUE(set("Type", Value::make_int(2)));
    ASSERT_TRUE(set_charset(charset));
  }
  // Rewinds before switching to binary for the same position-0 rule; Read with no count then
  // returns everything. It uses EXPECT rather than ASSERT because it returns a value.
  Bytes read_all_bytes() {
    EXPECT_TRUE(set("Position", Value::make_int(0)));
    EXPECT_TRUE(set("Type", Value::make_int(1)));
    Value bytes;
    EXPECT_TRUE(call("Read", {}, &bytes));
    return bytes.bytes;
  }

  // Text written under the charset gives the bytes, and the bytes read back as the text.
  void expect_round_trip(std::u16string_view charset, std::u16string_view text,
                         const Bytes& bytes) {
    SCOPED_TRACE(std::string(charset.begin(), charset.end()));
    ASSERT_TRUE(call("Open"));
    ASSERT_TRUE(set("Type", Value::make_int(2)));
    ASSERT_TRUE(set_charset(charset));
    // Encoding path. The decoding path below reopens with the expected bytes rather than the ones
    // just written, so each direction is checked on its own.
    ASSERT_TRUE(call("WriteText", {Value::make_string(std::u16string(text))}));
    EXPECT_EQ(read_all_bytes(), bytes);
    ASSERT_TRUE(call("Close"));

    open_with(bytes, charset);
    Value read;
    ASSERT_TRUE(call("ReadText", {}, &read));
    EXPECT_EQ(read.string, text);
    ASSERT_TRUE(call("Close"));
  }

  ObjectRef stream;
};

TEST_F(StreamTest, BinaryWritesOverwriteAndExtendAndReadsFollowThePosition) {
  ASSERT_TRUE(set("Type", Value::make_int(1)));
  ASSERT_TRUE(call("Open"));
  ASSERT_TRUE(call("Write", {Value::make_bytes({1, 2, 3, 4})}));
  // Writing four bytes to an empty stream leaves the position at the end, so EOS is true.
  EXPECT_EQ(get("Size").int32, 4);
  EXPECT_EQ(get("Position").int32, 4);
  EXPECT_TRUE(get("EOS").boolean);

  ASSERT_TRUE(set("Position", Value::make_int(1)));
  Value part;
  ASSERT_TRUE(call("Read", {Value::make_int(2)}, &part));
  EXPECT_EQ(part.bytes, (Bytes{2, 3}));
  // A missing count acts like no count and reads the rest: here the single byte after position 3.
  ASSERT_TRUE(call("Read", {Value::make_missing()}, &part));
  EXPECT_EQ(part.bytes, (Bytes{4}));
  ASSERT_TRUE(call("Read", {}, &part));  // at the end: an empty array
  EXPECT_EQ(part.type, ValueType::byte_array);
  EXPECT_TRUE(part.bytes.empty());

  ASSERT_TRUE(set("Position", Value::make_int(3)));
  // At position 3, the 8 overwrites the old 4 and the 9 extends the stream, so {1,2,3,4} becomes
  // {1,2,3,8,9}.
  ASSERT_TRUE(call("Write", {Value::make_bytes({8, 9})}));
  EXPECT_EQ(read_all_bytes(), (Bytes{1, 2, 3, 8, 9}));

  ASSERT_TRUE(set("Position", Value::make_int(2)));
  // SetEOS cuts the stream at the current position, dropping everything from byte 2 on.
  ASSERT_TRUE(call("SetEOS"));
  EXPECT_EQ(get("Size").int32, 2);

  // Past the end, the stream grows with zero bytes.
  ASSERT_TRUE(set("Position", Value::make_int(4)));
  EXPECT_EQ(get("Size").int32, 4);
  EXPECT_EQ(read_all_bytes(), (Bytes{1, 2, 0, 0}));
}

// Text written under each charset gives these bytes, and the bytes read back as the text.
TEST_F(StreamTest, CharsetsEncodeAndDecodeByNameInAnyCase) {
  struct Case {
    std::u16string_view charset;
    std::u16string_view text;
    Bytes bytes;
  };
  const Case cases[] = {
      {u"UTF-8", u"中文", {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}},
      {u"utf-8", u"a", {0x61}},
      {u"GBK", u"中文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {u"gbk", u"€", {0x80}},  // Windows' code page 936, not plain GBK
      {u"gb2312", u"中文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {u"Big5", u"中", {0xA4, 0xA4}},
      {u"Unicode", u"A中", {0x41, 0x00, 0x2D, 0x4E}},
      {u"UTF-16", u"A", {0x41, 0x00}},
      {u"utf-16be", u"A中", {0x00, 0x41, 0x4E, 0x2D}},
      {u"ASCII", u"Az", {0x41, 0x7A}},
      {u"us-ascii", u"~", {0x7E}},
      {u"ISO-8859-1", u"é", {0xE9}},
      {u"Windows-1252", u"€", {0x80}},
  };
  // Names appear in mixed case, such as "UTF-8" and "utf-8" or "GBK" and "gbk", so charset lookup
  // must ignore case.
  for (const Case& c : cases) expect_round_trip(c.charset, c.text, c.bytes);
}

TEST_F(StreamTest, Gb18030EncodesAndDecodes) {
  if (running_under_wine()) GTEST_SKIP() << "Wine 8 has no code page 54936 (GB18030)";
  expect_round_trip(u"GB18030", u"€", {0xA2, 0xE3});
  // The character outside the basic plane is a surrogate pair in the u16string and must round-trip
  // as one character.
  expect_round_trip(u"gb18030", u"a\U0001F600", {0x61, 0x94, 0x39, 0xFC, 0x36});
}

TEST_F(StreamTest, CharactersACharsetLacksBecomeQuestionMarksAndBadBytesReplacement) {
  ASSERT_TRUE(call("Open"));
  ASSERT_TRUE(set_charset(u"GBK"));
  // Characters GBK lacks become one '?' each, and a surrogate pair counts as one character: a,
  // U+0E01, U+1F600 (two code units) and b give four bytes.
  ASSERT_TRUE(call("WriteText", {Value::make_string(u"a\u0E01\U0001F600b")}));
  EXPECT_EQ(read_all_bytes(), (Bytes{'a', '?', '?', 'b'}));
  ASSERT_TRUE(call("Close"));

  open_with({'a', 0xFF, 'b'}, u"utf-8");
  Value text;
  ASSERT_TRUE(call("ReadText", {}, &text));
  // An invalid UTF-8 byte decodes to U+FFFD, and the text around it is kept.
  EXPECT_EQ(text.string, u"a\uFFFDb");
}

TEST_F(StreamTest, UnknownCharsetIsRefusedAndTheOldOneKept) {
  // A new stream starts with the "Unicode" charset.
  EXPECT_EQ(get("Charset").string, u"Unicode");
  ASSERT_TRUE(set_charset(u"gbk"));
  // The empty name and "utf8 " with a trailing space are refused, so names are neither trimmed nor
  // defaulted.
  for (std::u16string_view name : {u"klingon", u"", u"utf8 ", u"中文"}) {
    EXPECT_FALSE(set_charset(name));
  }
  EXPECT_FALSE(set("Charset", Value::make_null()));
  EXPECT_EQ(get("Charset").string, u"gbk");
}

TEST_F(StreamTest, ReadTextTakesACountAndSkipsAByteOrderMarkAtTheStart) {
  // The count is in characters, and the byte order mark is skipped. ReadText(2) takes 'a' and 中,
  // ending at 3 mark bytes + 1 + 3 = position 7.
  open_with({0xEF, 0xBB, 0xBF, 'a', 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80, 'b'}, u"UTF-8");
  Value text;
  ASSERT_TRUE(call("ReadText", {Value::make_int(2)}, &text));
  EXPECT_EQ(text.string, u"a中");
  EXPECT_EQ(get("Position").int32, 7);
  // The count of 1 takes the whole four-byte sequence, giving both halves of the pair.
  ASSERT_TRUE(call("ReadText", {Value::make_int(1)}, &text));  // a pair is not split
  EXPECT_EQ(text.string, u"\U0001F600");
  ASSERT_TRUE(call("ReadText", {}, &text));
  EXPECT_EQ(text.string, u"b");
  ASSERT_TRUE(call("ReadText", {}, &text));
  EXPECT_EQ(text.string, u"");
  // At the end of the stream, ReadText returns an empty string rather than failing, while a
  // negative count is refused.
  EXPECT_FALSE(call("ReadText", {Value::make_int(-3)}, &text));
}

TEST_F(StreamTest, WriteTextCanEndTheLine) {
  ASSERT_TRUE(call("Open"));
  // A new stream starts in text mode, so WriteText works here without setting Type.
  ASSERT_TRUE(set_charset(u"ascii"));
  // A second argument of 1 appends CR LF and 0 appends nothing; any other value refuses the write
  // entirely.
  ASSERT_TRUE(call("WriteText", {Value::make_string(u"x"), Value::make_int(1)}));
  ASSERT_TRUE(call("WriteText", {Value::make_string(u"y"), Value::make_int(0)}));
  EXPECT_FALSE(call("WriteText", {Value::make_string(u"z"), Value::make_int(2)}));
  EXPECT_EQ(read_all_bytes(), (Bytes{'x', '\r', '\n', 'y'}));
}

TEST_F(StreamTest, RefusesWhatTheModeOrStateDoesNotAllow) {
  // Closed: only Type and Charset are reachable.
  EXPECT_FALSE(call("Close"));
  EXPECT_FALSE(call("Read"));
  EXPECT_FALSE(set("Position", Value::make_int(0)));
  EXPECT_EQ(get("Size").type, ValueType::empty);
  EXPECT_TRUE(set("Type", Value::make_int(1)));
  // Only types 1 and 2 are accepted, even while closed.
  EXPECT_FALSE(set("Type", Value::make_int(3)));

  // Open with an argument naming a source is refused; only the argumentless open is accepted, and
  // only once.
  EXPECT_FALSE(call("Open", {Value::make_string(u"file:///etc/passwd")}));
  ASSERT_TRUE(call("Open"));
  EXPECT_FALSE(call("Open"));
  EXPECT_FALSE(call("WriteText", {Value::make_string(u"x")}));  // binary mode
  EXPECT_FALSE(call("ReadText"));
  EXPECT_FALSE(call("Write", {Value::make_string(u"x")}));  // bytes only
  ASSERT_TRUE(call("Write", {Value::make_bytes({1, 2})}));
  EXPECT_FALSE(set("Type", Value::make_int(2)));  // only at position 0
  EXPECT_FALSE(set_charset(u"gbk"));
  // A negative position is refused, while a position past the end grows the stream.
  EXPECT_FALSE(set("Position", Value::make_int(-1)));
  ASSERT_TRUE(set("Position", Value::make_int(0)));
  ASSERT_TRUE(set("Type", Value::make_int(2)));
  EXPECT_FALSE(call("Write", {Value::make_bytes({3})}));  // text mode
  EXPECT_FALSE(call("Read"));

  // Closing discards the contents; the type and charset stay.
  ASSERT_TRUE(call("Close"));
  ASSERT_TRUE(call("Open"));
  EXPECT_EQ(get("Size").int32, 0);
  EXPECT_EQ(get("Type").int32, 2);
}

}  // namespace
}  // namespace platform
