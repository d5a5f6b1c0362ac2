// The order in which the script engine lists an object's members, which member-name lists and
// JSON texts follow. Duktape (Linux) lists integer-like names first, in numeric order, as ES2015
// does; JScript (Windows) keeps the order in which the members were made, as engines of its time
// did. Tests whose objects mix the two kinds of name expect the order of the engine they run on:
//
//   EXPECT_EQ(names, INTEGER_NAMES_LISTED_FIRST ? "7,b" : "b,7");
#pragma once

#ifdef _WIN32
inline constexpr bool INTEGER_NAMES_LISTED_FIRST = false;
#else
inline constexpr bool INTEGER_NAMES_LISTED_FIRST = true;
#endif
