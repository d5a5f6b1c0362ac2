// JsonDocument: parsing, path access, the backslash marker and engine sharing.
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/script_engine/script_component.h"
#include "tests/support/script_engine_traits.h"
#include "tests/support/thread_initialised.h"

namespace {

// Each test gets its own thread initialisation and document. Members are built in declaration
// order and destroyed in reverse, so `initialised` is in place before `doc` creates its engine and
// lasts until that engine is released.
class JsonDocumentTest : public ::testing::Test {
 protected:
  tts_test::ThreadInitialised initialised;
  JsonDocument doc;
};

// The engine is created with the document, so it is already present before any parse.
TEST_F(JsonDocumentTest, ANewDocumentHoldsAnEmptyObject) {
  EXPECT_EQ(doc.to_json(), "{}");
  EXPECT_EQ(doc.get_type(), JSON_OBJECT);
  EXPECT_FALSE(object_is_empty(doc.get_engine()));
}

// Each case gives the text handed to parse, what parse returns and the document's JSON afterwards.
// A null result counts as a failed parse even though to_json then shows null, and an empty text
// leaves the JSON empty rather than null.
TEST_F(JsonDocumentTest, ParseEvaluatesTheTextAsOneScriptExpression) {
  const struct {
    const char* text;
    bool parsed;
    const char* json;
  } cases[] = {
      {"{\"a\":{\"b\":[1,{\"c\":null}]},\"s\":\"中文\"}", true,
       "{\"a\":{\"b\":[1,{\"c\":null}]},\"s\":\"中文\"}"},
      {"[1,2]", true, "[1,2]"},
      {"0", true, "0"},
      {"false", true, "false"},
      {"null", false, "null"},
      {"", false, ""},                         // eval() gives undefined
      {"\"1+1\"", true, "2"},                  // a string literal is evaluated a second time
      {"\"abc\"", false, "null"},              // ... and abc names nothing
      {"{\"a\":1};var b = 2", false, "null"},  // not one argument of eval
      {"{\"a\":", false, "null"},
  };
  // All cases run in order on one document, so each parse replaces what the case before it left,
  // and the expected JSON shows the state a failure leaves.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(doc.parse(c.text), c.parsed);
    EXPECT_EQ(doc.to_json(), c.json);
  }
  // The last case failed, so the document holds null and any member path reads as empty text.
  EXPECT_EQ(doc.get_text("a"), "") << "reads after a failed parse give nothing";
}

// Paths use [n] for elements and .name for members. An index past the end reads as empty text, and
// an object read in plain form gives the script's own text conversion. The second argument asks
// for JSON instead, and an empty path means the whole document.
TEST_F(JsonDocumentTest, ReadsMembersByPath) {
  ASSERT_TRUE(doc.parse(
      "[{\"name\":\"标准女声-通用场景-小云\",\"value\":\"Xiaoyun\",\"type\":\"aliyun\"},"
      "{\"name\":\"标准男声-通用场景-小刚\",\"value\":\"Xiaogang\",\"type\":\"aliyun\"}]"));
  EXPECT_EQ(doc.get_text("[0].name"), "标准女声-通用场景-小云");
  EXPECT_EQ(doc.get_text("[1].name"), "标准男声-通用场景-小刚");
  EXPECT_EQ(doc.get_text("[1].value"), "Xiaogang");
  EXPECT_EQ(doc.get_text("[2].name"), "");
  EXPECT_EQ(doc.get_length(), 2);
  EXPECT_EQ(doc.get_text("[0]"), "[object Object]");
  EXPECT_EQ(doc.get_text("", true), doc.to_json());

  // Code arrives once as a number and once as a string; both read as the text 0, so the code can
  // be compared as text whichever type the answer used.
  for (const char* answer : {"{\"code\":0,\"data\":\"http://h/a.mp3\"}",
                             "{\"code\":\"0\",\"data\":\"http://h/a.mp3\"}"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(doc.parse(answer));
    EXPECT_EQ(doc.get_text("code"), "0");
    EXPECT_EQ(doc.get_text("data"), "http://h/a.mp3");
    EXPECT_EQ(doc.get_text("data", true), "\"http://h/a.mp3\"");
  }
}

// resolve_path rewrites its argument in place, always putting da in front: with a dot before a
// name, nothing before a bracket, and alone for an empty path. It then reports whether the
// rewritten path holds a value. A path already starting with da gets a second prefix, and an
// evaluation that raises an error reports false.
TEST_F(JsonDocumentTest, ResolvePathTreatsAFailedEvaluationAsFalse) {
  ASSERT_TRUE(doc.parse("{\"data\":{\"x\":1},\"list\":[5]}"));
  const struct {
    const char* path;
    const char* resolved;
    bool exists;
  } cases[] = {
      {"data", "da.data", true},  // "data != null" names no script variable: it fails
      {"da.data", "da.data", true},
      {"da.x", "da.da.x", false},
      {"data.x", "da.data.x", true},
      {"[0]", "da[0]", false},
      {"list[0]", "da.list[0]", true},
      {"", "da", true},
      {"missing.deeper", "da.missing.deeper", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Text path = c.path;
    EXPECT_EQ(doc.resolve_path(path), c.exists);
    EXPECT_EQ(path, c.resolved);
  }
  // set_value resolves its path the same way, so da.x becomes da.da.x and fails, while x lands
  // under the root.
  EXPECT_FALSE(doc.set_value("da.x", "1", true)) << "da.da is missing";
  EXPECT_TRUE(doc.set_value("x", "1", true));
  EXPECT_EQ(doc.get_number("x"), 1);
}

// An absent member reads as JSON_NULL, like a real null, but a path through an absent member fails
// to evaluate and gives JSON_OTHER; functions and dates are JSON_OTHER too.
TEST_F(JsonDocumentTest, GetTypeGivesTheCodeOfTheValue) {
  ASSERT_TRUE(doc.parse("{\"s\":\"t\",\"n\":1.5,\"b\":true,\"o\":{},\"a\":[],\"z\":null}"));
  // set_expression stores a script expression's value rather than JSON, which is how a function
  // and a date get in here.
  ASSERT_TRUE(doc.set_expression("f", "function () {}"));
  ASSERT_TRUE(doc.set_expression("d", "new Date(0)"));
  const struct {
    const char* path;
    JsonValueType type;
  } cases[] = {{"s", JSON_STRING}, {"n", JSON_NUMBER}, {"b", JSON_BOOLEAN}, {"o", JSON_OBJECT},
               {"a", JSON_ARRAY},  {"z", JSON_NULL},   {"gone", JSON_NULL}, {"gone.x", JSON_OTHER},
               {"f", JSON_OTHER},  {"d", JSON_OTHER},  {"", JSON_OBJECT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.get_type(c.path), c.type);
  }
}

TEST_F(JsonDocumentTest, TextValuesRoundTripAndBackslashesReachTheJsonUnescaped) {
  const Text awkward = "it's \"quoted\" C:\\dir\r\nnext 中文\\";
  ASSERT_TRUE(doc.set_value("t", awkward));
  EXPECT_EQ(doc.get_text("t"), awkward);
  // The quotes and the CR LF come out escaped, while each backslash stays a single character.
  EXPECT_EQ(doc.to_json(), "{\"t\":\"it's \\\"quoted\\\" C:\\dir\\r\\nnext 中文\\\"}");

  // A backslash written into a text value reaches the JSON as itself, so an escape sequence
  // written there is read as that escape by the next parser.
  ASSERT_TRUE(doc.set_value("t", "\\u4e2d"));
  EXPECT_EQ(doc.get_json("t"), "\"\\u4e2d\"");
  // A second document parses that JSON, so the escape written through set_value is decoded into
  // one character there.
  JsonDocument reparsed;
  ASSERT_TRUE(reparsed.parse(doc.to_json()));
  EXPECT_EQ(reparsed.get_text("t"), "中");

  // Backslashes that came in through parse are ordinary characters and are escaped as usual.
  ASSERT_TRUE(doc.parse("{\"p\":\"C:\\\\dir\"}"));
  EXPECT_EQ(doc.get_text("p"), "C:\\dir");
  EXPECT_EQ(doc.to_json(), "{\"p\":\"C:\\\\dir\"}");
}

TEST_F(JsonDocumentTest, MemberNamesLeaveOutTheLibrarysPrototypeHelpers) {
  ASSERT_TRUE(doc.parse("{\"b\":1,\"a\":{\"x\":[]},\"2\":null,\"s\":\"t\",\"e\":{},\"l\":[1]}"));
  TextArray names{"stale"};
  // get_member_names replaces the array's contents and returns the count, so the stale entry is
  // gone. Whether the integer-like name 2 comes first depends on the engine.
  EXPECT_EQ(doc.get_member_names(names), 6);
  EXPECT_EQ(names, (INTEGER_NAMES_LISTED_FIRST ? TextArray{"2", "b", "a", "s", "e", "l"}
                                               : TextArray{"b", "a", "2", "s", "e", "l"}));
  EXPECT_EQ(doc.get_member_names(names, "a"), 1);
  EXPECT_EQ(names, TextArray{"x"});
  // An empty object, an array, a string, an array inside an object and a missing member each give
  // zero names and an emptied array.
  for (const char* not_an_object_with_members : {"e", "l", "s", "a.x", "gone"}) {
    SCOPED_TRACE(not_an_object_with_members);
    EXPECT_EQ(doc.get_member_names(names, not_an_object_with_members), 0);
    EXPECT_EQ(names.count(), 0);
  }
}

TEST_F(JsonDocumentTest, ModifyingOperationsChangeTheMember) {
  ASSERT_TRUE(doc.parse("{\"n\":7,\"l\":[\"a\",\"b\",\"c\"],\"o\":{\"k\":\"v\",\"m\":{\"x\":1}}}"));

  // Pushing onto a member that is not an array replaces it with an array holding only the pushed
  // value, so the 7 is lost.
  EXPECT_TRUE(doc.push_value("8", "n", true));
  EXPECT_EQ(doc.get_json("n"), "[8]") << "a number member becomes a one-element array";
  EXPECT_TRUE(doc.push_value("it's\\u0021", "pushed"));
  EXPECT_EQ(doc.get_json("pushed"), "[\"it's!\"]");

  // Removing element 0 shifts the rest down, leaving b at index 0.
  EXPECT_TRUE(doc.remove_element(0, "l"));
  EXPECT_EQ(doc.get_json("l"), "[\"b\",\"c\"]");
  // With the JSON flag the element becomes an object; index 2 equals the length, so the next call
  // appends.
  EXPECT_TRUE(doc.set_element(1, "l", "{\"z\":true}", true));
  EXPECT_TRUE(doc.set_element(2, "l", "d"));
  EXPECT_EQ(doc.get_json("l"), "[\"b\",{\"z\":true},\"d\"]");
  EXPECT_EQ(doc.get_element_text(0, "l"), "b");
  EXPECT_EQ(doc.get_element_text(1, "l"), "") << "plain form reads strings only";
  EXPECT_EQ(doc.get_element_text(1, "l", true), "{\"z\":true}");

  // JSON set on an existing object is merged into it: k is overwritten, m keeps x and gains y, and
  // added is appended.
  EXPECT_TRUE(doc.set_value("o", "{\"k\":\"w\",\"m\":{\"y\":2},\"added\":[1]}", true));
  EXPECT_EQ(doc.get_json("o"), "{\"k\":\"w\",\"m\":{\"x\":1,\"y\":2},\"added\":[1]}");
  // An empty JSON text merges nothing into an existing object, but on a missing member it creates
  // an empty object.
  doc.set_value("o", "", true);
  EXPECT_EQ(doc.get_json("o"), "{\"k\":\"w\",\"m\":{\"x\":1,\"y\":2},\"added\":[1]}");
  EXPECT_TRUE(doc.set_value("fresh", "", true));
  EXPECT_EQ(doc.get_json("fresh"), "{}");
  EXPECT_FALSE(doc.set_value("o", "{not script", true));

  EXPECT_TRUE(doc.set_number("num", 2.5));
  EXPECT_EQ(doc.get_number("num"), 2.5);
  EXPECT_FALSE(doc.set_number("num", 0)) << "the statement's value 0 counts as false";
  EXPECT_TRUE(doc.remove_member("num"));
  // Once removed, the member reads as JSON_NULL like any absent one.
  EXPECT_EQ(doc.get_type("num"), JSON_NULL);
  EXPECT_FALSE(doc.set_value("gone.deeper", "x")) << "a path through a missing member";

  EXPECT_TRUE(doc.clear());
  EXPECT_EQ(doc.to_json(), "{}");
}

TEST_F(JsonDocumentTest, ObjectsAreCopiedIntoDocumentsOfTheirOwn) {
  ASSERT_TRUE(doc.parse("{\"o\":{\"k\":[1,2]},\"l\":[{\"e\":\"f\"}]}"));
  // get_object gives a document holding its own copy of the member, so writes to the copy leave
  // the source unchanged.
  JsonDocument member = doc.get_object("o");
  EXPECT_EQ(member.to_json(), doc.get_json("o"));
  member.set_value("k", "changed");
  EXPECT_EQ(doc.get_json("o"), "{\"k\":[1,2]}");

  EXPECT_EQ(doc.get_element_object(0, "l").get_text("e"), "f");
  // A missing member gives a null document with empty JSON, not the text null that a failed parse
  // leaves.
  JsonDocument missing = doc.get_object("gone");
  EXPECT_EQ(missing.get_type(), JSON_NULL);
  EXPECT_EQ(missing.to_json(), "");
}

// Copy construction and assignment share one engine, so a write through copy shows in doc and
// assigned. parse then gives copy an engine of its own and leaves the other two sharing. The
// initialisation count rises while the copies live and must return to its starting value once they
// are destroyed.
TEST_F(JsonDocumentTest, CopiesShareTheEngineUntilOneParsesAndBalanceTheThreadCount) {
  const int count = platform::initialisation_count();
  {
    JsonDocument copy(doc);
    ASSERT_TRUE(copy.set_value("shared", "yes"));
    EXPECT_EQ(doc.get_text("shared"), "yes");
    JsonDocument assigned;
    assigned = copy;
    EXPECT_EQ(assigned.get_text("shared"), "yes");
    ASSERT_TRUE(copy.parse("{\"own\":1}"));
    EXPECT_EQ(doc.to_json(), "{\"shared\":\"yes\"}");
    EXPECT_EQ(assigned.to_json(), "{\"shared\":\"yes\"}");
    EXPECT_GT(platform::initialisation_count(), count);
  }
  EXPECT_EQ(platform::initialisation_count(), count);
}

// A global left in the engine, whether by a direct Eval or through set_expression, must be gone
// after the next parse, which shows parse starts from a new engine.
TEST_F(JsonDocumentTest, EveryParseStartsFromAnEngineWithNothingLeftOver) {
  const auto leftover = [](const JsonDocument& document) {
    return object_call_text(document.get_engine(), "Eval", {"typeof leak"});
  };
  {
    AutomationObject engine = doc.get_engine();
    object_call(engine, "Eval", {"var leak = 1"});
  }
  ASSERT_TRUE(doc.parse("{}"));
  EXPECT_EQ(leftover(doc), "undefined");

  ASSERT_TRUE(doc.set_expression("x", "leak = 2"));
  ASSERT_TRUE(doc.parse("{}"));
  EXPECT_EQ(leftover(doc), "undefined");
}

TEST_F(JsonDocumentTest, WithoutAnEngineEveryOperationFailsQuietly) {
  // The factory returns null only while broken is constructed, then the real factory is restored,
  // so this document alone has no engine.
  platform::register_component(platform::SCRIPT_CONTROL_PROG_ID, "", [] { return nullptr; });
  JsonDocument broken;
  platform::register_component(platform::SCRIPT_CONTROL_PROG_ID, platform::SCRIPT_CONTROL_CLASS_ID,
                               platform::make_script_control);
  EXPECT_TRUE(object_is_empty(broken.get_engine()));
  EXPECT_FALSE(broken.parse("{\"a\":1}"));
  EXPECT_TRUE(object_is_empty(broken.get_engine())) << "creation is not retried";
  EXPECT_EQ(broken.to_json(), "");
  // Without an engine, reads give their empty values: JSON_OTHER for a type and 0 for a number.
  EXPECT_EQ(broken.get_type("a"), JSON_OTHER);
  EXPECT_FALSE(broken.set_value("a", "1"));
  EXPECT_EQ(broken.get_number("a"), 0);
}

// Arrays nested `depth` deep around 1, and objects nested as deep under the member "a".
Text nested_arrays(std::size_t depth) { return Text(depth, '[') + "1" + Text(depth, ']'); }
// Depth 2 gives {"a":{"a":1}}; depth 0 gives the bare 1.
Text nested_objects(std::size_t depth) {
  Text text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + Text(depth, '}');
}

TEST_F(JsonDocumentTest, NestingUpToTheLimitWorksInEveryOperationAndDeeperFailsCleanly) {
  // Depth 1 is the smallest used, since nested_arrays(depth - 1) below needs a depth of at least
  // 1.
  for (const std::size_t depth : {std::size_t{1}, JsonDocument::MAX_DEPTH}) {
    SCOPED_TRACE(depth);
    const Text arrays = nested_arrays(depth);
    ASSERT_TRUE(doc.parse(arrays));
    EXPECT_EQ(doc.to_json(), arrays);
    EXPECT_EQ(doc.get_text(), "1") << "an array's toString joins the arrays inside it";
    EXPECT_EQ(doc.get_text("", true), arrays);
    EXPECT_EQ(doc.get_object().to_json(), arrays);
    // Element 0 is the array one level shallower; at depth 1 that is nested_arrays(0), the bare 1.
    EXPECT_EQ(doc.get_element_text(0, "", true), nested_arrays(depth - 1));
    EXPECT_EQ(doc.get_length(), 1);

    const Text objects = nested_objects(depth);
    ASSERT_TRUE(doc.parse(objects));
    Text deepest;
    // deepest names the object holding the innermost a: depth - 1 names joined by dots, for
    // example a.a at depth 3, and empty (the root) at depth 1.
    for (std::size_t i = 1; i < depth; ++i) deepest += i > 1 ? ".a" : "a";
    EXPECT_EQ(doc.get_json(deepest), "{\"a\":1}");
    EXPECT_EQ(doc.get_text(deepest.empty() ? "a" : deepest + ".a"), "1");
    EXPECT_EQ(doc.get_object().to_json(), objects);
    EXPECT_TRUE(doc.set_value(deepest, "{\"b\":[2]}", true)) << "merged at the deepest object";
    EXPECT_EQ(doc.get_json(deepest), "{\"a\":1,\"b\":[2]}");
  }
  // 1100 once parsed and then read as "" from JSON.stringify; 3000 failed in the script compiler.
  for (const std::size_t depth :
       {JsonDocument::MAX_DEPTH + 1, std::size_t{1100}, std::size_t{3000}, std::size_t{1000000}}) {
    SCOPED_TRACE(depth);
    // Past the limit both shapes must fail, and each failure leaves the document null.
    for (const Text& deep : {nested_arrays(depth), nested_objects(depth)}) {
      EXPECT_FALSE(doc.parse(deep));
      EXPECT_EQ(doc.to_json(), "null");
    }
  }
  // concat() returns a copy, so the text is a script expression rather than JSON, and its value is
  // still held to MAX_DEPTH.
  EXPECT_FALSE(doc.parse(nested_arrays(JsonDocument::MAX_DEPTH + 1) + ".concat()"))
      << "a script's value comes back as JSON and meets the same limit";
  EXPECT_TRUE(doc.parse(nested_arrays(JsonDocument::MAX_DEPTH) + ".concat()"));
}

// Four threads each parse and read twenty answers; odd threads send strict JSON, and even ones
// send a script literal with bare names and single quotes. Each thread writes only its own slot,
// and only after every round succeeds, so an early return leaves that slot empty and the
// comparison after join shows which thread failed.
TEST(JsonDocumentThreads, ThreadsParseAndReadDocumentsOfTheirOwnAtOnce) {
  // As the window's worker does: each thread initialises itself and keeps its documents.
  std::vector<Text> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      tts_test::ThreadInitialised initialised;
      for (int round = 0; round < 20; ++round) {
        JsonDocument answer;
        const Text n = to_text(static_cast<int>(i));
        const bool parsed = i % 2 ? answer.parse("{\"code\":" + n + ",\"data\":\"d\"}")
                                  : answer.parse("{code: " + n + ", data: 'd'}");  // the sandbox
        if (!parsed || answer.get_text("code") != n) return;
      }
      seen[i] = "all read";
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(seen, std::vector<Text>(4, "all read"));
}

}  // namespace
