// The automation host: registry look-up, the per-thread initialisation count, member tables and
// the change-type rules, against a component that exists only here.
#include "platform/automation/automation_host.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

// A component known only to these tests. Its table exposes "Add" as a method and "Value" as a
// property getter, and value starts at 0.
class Counter : public Component {
 public:
  std::span<const Member> members() const override { return table_; }
  int value = 0;

 private:
  // Adds the first argument, or 1 when there is none or its type is missing, then returns the new
  // total. For example, from 0, Add(4) gives 4 and a following Add() gives 5.
  static bool add(Component& self, std::span<const Value> args, Value& result) {
    auto& counter = static_cast<Counter&>(self);
    counter.value += args.empty() || args[0].type == ValueType::missing ? 1 : args[0].int32;
    result = Value::make_int(counter.value);
    return true;
  }
  // A member function, not a lambda in the table: the class is complete only inside functions.
  static bool get_value(Component& self, std::span<const Value>, Value& result) {
    result = Value::make_int(static_cast<Counter&>(self).value);
    return true;
  }
  // find_member matches rows by name and kind, and invoke calls the row's function with the
  // component.
  static inline const Member table_[] = {
      {"Add", InvokeKind::method, 1, 1, false, add},
      {"Value", InvokeKind::property_get, 0, 0, false, get_value},
  };
};

// Keeps the thread initialised for the length of one test.
class Initialised : public ::testing::Test {
 protected:
  // The registration runs before every test, so each test starts with the default factory even
  // after another test has replaced it.
  void SetUp() override {
    ASSERT_TRUE(ole_initialize());
    register_component("Test.Counter", "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
                       [] { return std::make_shared<Counter>(); });
  }
  // Balances the ole_initialize above, so the thread's count is back to 0 for the next test.
  void TearDown() override { ole_uninitialize(); }
};

// A ProgID matches in any case. A class ID matches in either letter case but only with its braces.
// An empty name, a part of the ProgID, a longer ProgID, or a class ID without braces finds
// nothing.
TEST_F(Initialised, FindsComponentsByProgIdInAnyCaseAndByClassId) {
  for (const char* name :
       {"Test.Counter", "TEST.COUNTER", "test.counter", "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
        "{6b29fc40-ca47-1067-b31d-00dd010662da}"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dynamic_cast<Counter*>(create_object(name).get()), nullptr);
  }
  for (const char* name : {"", "Test", "Test.Counter.1", "6B29FC40-CA47-1067-B31D-00DD010662DA"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create_object(name), nullptr);
  }
}

// The second object reads 0, not the 5 set on the first, so each creation builds anew. Registering
// "Test.Counter" again with an empty class ID replaces its factory, and a lower-case look-up then
// finds the new one.
TEST_F(Initialised, EachCreationIsAFreshObjectAndReRegistrationReplacesTheFactory) {
  ObjectRef first = create_object("Test.Counter");
  static_cast<Counter&>(*first).value = 5;
  EXPECT_EQ(static_cast<Counter&>(*create_object("Test.Counter")).value, 0);

  register_component("Test.Counter", "", [] {
    auto counter = std::make_shared<Counter>();
    counter->value = 42;
    return counter;
  });
  EXPECT_EQ(static_cast<Counter&>(*create_object("test.counter")).value, 42);
}

TEST_F(Initialised, FailingFactoryIsAFailedCreation) {
  // The exception does not leave create_object; a throwing factory and a null-returning factory
  // both end as a null creation.
  register_component("Test.Broken", "", []() -> ObjectRef { throw std::runtime_error("no"); });
  register_component("Test.Null", "", []() -> ObjectRef { return nullptr; });
  EXPECT_EQ(create_object("Test.Broken"), nullptr);
  EXPECT_EQ(create_object("Test.Null"), nullptr);
}

// This test uses no fixture, so the thread starts at count 0, and creation fails until the thread
// is initialised. ole_initialize and co_initialize add to the same count: 1, 2, 3, and two
// co_uninitialize calls bring it back to 1.
TEST(InitialisationCount, CreationNeedsAnInitialisedThreadAndNestedPairsBalance) {
  register_component("Test.Counter", "", [] { return std::make_shared<Counter>(); });
  EXPECT_EQ(initialisation_count(), 0);
  EXPECT_EQ(create_object("Test.Counter"), nullptr);

  ASSERT_TRUE(ole_initialize());
  ASSERT_TRUE(co_initialize());
  ASSERT_TRUE(co_initialize());
  EXPECT_EQ(initialisation_count(), 3);
  co_uninitialize();
  co_uninitialize();
  EXPECT_EQ(initialisation_count(), 1);
  EXPECT_NE(create_object("Test.Counter"), nullptr);

  // The count belongs to the thread: another thread starts uninitialised.
  std::thread other([] {
    // The main thread holds 1 here, yet this thread reads 0.
    EXPECT_EQ(initialisation_count(), 0);
    EXPECT_EQ(create_object("Test.Counter"), nullptr);
  });
  other.join();

  ole_uninitialize();
  ole_uninitialize();  // one too many is ignored
  // The extra uninitialise leaves the count at 0, not -1, so a later co_initialize brings it to
  // exactly 1.
  EXPECT_EQ(initialisation_count(), 0);
  EXPECT_EQ(create_object("Test.Counter"), nullptr);
  ASSERT_TRUE(co_initialize());
  EXPECT_EQ(initialisation_count(), 1);
  co_uninitialize();
}

// The name is matched in any case, but the kind must be equal. "Add" is not a property getter,
// "Value" has no setter, and a prefix such as "Valu" matches nothing.
TEST(FindMember, MatchesNameInAnyCaseAndExactlyTheKind) {
  Counter counter;
  const Member* add = find_member(counter, "aDD", InvokeKind::method);
  ASSERT_NE(add, nullptr);
  Value result;
  const Value args[] = {Value::make_int(4)};
  EXPECT_TRUE(add->invoke(counter, args, result));
  // The counter starts at 0, so Add(4) returns 4.
  EXPECT_EQ(result.int32, 4);
  EXPECT_EQ(find_member(counter, "Add", InvokeKind::property_get), nullptr);
  EXPECT_EQ(find_member(counter, "value", InvokeKind::property_put), nullptr);
  EXPECT_EQ(find_member(counter, "Valu", InvokeKind::property_get), nullptr);
}

// A nullopt expectation means the conversion must fail. Worked examples: an empty Value becomes
// "", 0 or false; true becomes -1.0; 2.5 becomes 2 and 3.5 becomes 4, halves going to the even
// integer; 3e9 lies outside int32 and fails; null converts to nothing.
TEST(ChangeType, ConvertsAsTheCallersRelyOn) {
  struct Case {
    Value from;
    ValueType to;
    std::optional<Value> expected;
  };
  const Case cases[] = {
      {Value{}, ValueType::string, Value::make_string(u"")},
      {Value{}, ValueType::real, Value::make_real(0)},
      {Value{}, ValueType::boolean, Value::make_bool(false)},
      {Value::make_int(-12), ValueType::string, Value::make_string(u"-12")},
      {Value::make_real(0.1), ValueType::string, Value::make_string(u"0.1")},
      {Value::make_real(2.5e20), ValueType::string, Value::make_string(u"2.5e+20")},
      {Value::make_bool(true), ValueType::string, Value::make_string(u"True")},
      {Value::make_bool(false), ValueType::string, Value::make_string(u"False")},
      {Value::make_string(u" 3.25 "), ValueType::real, Value::make_real(3.25)},
      {Value::make_string(u"1e3"), ValueType::real, Value::make_real(1000)},
      {Value::make_string(u"3x"), ValueType::real, std::nullopt},
      {Value::make_string(u""), ValueType::real, std::nullopt},
      {Value::make_bool(true), ValueType::real, Value::make_real(-1)},
      {Value::make_int(7), ValueType::boolean, Value::make_bool(true)},
      {Value::make_real(0), ValueType::boolean, Value::make_bool(false)},
      {Value::make_string(u"TRUE"), ValueType::boolean, Value::make_bool(true)},
      {Value::make_string(u"false"), ValueType::boolean, Value::make_bool(false)},
      {Value::make_string(u"yes"), ValueType::boolean, std::nullopt},
      {Value::make_real(2.5), ValueType::int32, Value::make_int(2)},
      {Value::make_real(3.5), ValueType::int32, Value::make_int(4)},
      {Value::make_string(u"17"), ValueType::int32, Value::make_int(17)},
      {Value::make_real(3e9), ValueType::int32, std::nullopt},
      {Value::make_null(), ValueType::string, std::nullopt},
      {Value::make_null(), ValueType::real, std::nullopt},
      {Value::make_bytes({1, 2}), ValueType::byte_array, Value::make_bytes({1, 2})},
      {Value::make_bytes({1, 2}), ValueType::string, std::nullopt},
      {Value::make_string(u"ab"), ValueType::byte_array, std::nullopt},
      {Value{}, ValueType::byte_array, std::nullopt},
      {Value{}, ValueType::int32_array, std::nullopt},
      {Value::make_int32s({1}), ValueType::int32_array, Value::make_int32s({1})},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The case index tells which row failed.
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const std::optional<Value> got = change_type(c.from, c.to);
    // ASSERT rather than EXPECT, because a mismatch stops the loop before a nullopt on either side
    // could be dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    // Every field is compared, not only the one for the type. A conversion must therefore leave
    // the other fields as the make_ function of the expected Value leaves them.
    EXPECT_EQ(got->type, c.expected->type);
    EXPECT_EQ(got->string, c.expected->string);
    EXPECT_EQ(got->real, c.expected->real);
    EXPECT_EQ(got->boolean, c.expected->boolean);
    EXPECT_EQ(got->int32, c.expected->int32);
    EXPECT_EQ(got->bytes, c.expected->bytes);
    EXPECT_EQ(got->int32s, c.expected->int32s);
  }
}

}  // namespace
}  // namespace platform
