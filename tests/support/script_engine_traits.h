// Where the two script engines differ, for tests whose cases meet a difference: Duktape on Linux,
// the system's JScript 5.8 on Windows.
//
// INTEGER_NAMES_LISTED_FIRST: the order in which an object's members are listed, which
// member-name lists and JSON texts follow. Duktape lists integer-like names first, in numeric
// order, as ES2015 does; JScript keeps the order in which the members were made.
// ENGINE_SPEAKS_ES5: Duktape has ES5 and parts of later editions; JScript 5.8 is ES3 with native
// JSON (among others, no getters in object literals).
//
//   EXPECT_EQ(names, INTEGER_NAMES_LISTED_FIRST ? "7,b" : "b,7");
#pragma once

#ifdef _WIN32
inline constexpr bool INTEGER_NAMES_LISTED_FIRST = false;
inline constexpr bool ENGINE_SPEAKS_ES5 = false;
#else
inline constexpr bool INTEGER_NAMES_LISTED_FIRST = true;
inline constexpr bool ENGINE_SPEAKS_ES5 = true;
#endif
