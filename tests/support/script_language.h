// Which edition of the script language the engine speaks. Duktape (Linux) has ES5 and parts of
// later editions; JScript 5.8 (Windows) is ES3 with native JSON: among others, no getters in
// object literals. A case written in the newer language expects what each engine does with it:
//
//   EXPECT_EQ(evaluate(u"({get a() { return 1; }})"), ENGINE_SPEAKS_ES5 ? "{\"a\":1}" : nullopt);
#pragma once

#ifdef _WIN32
inline constexpr bool ENGINE_SPEAKS_ES5 = false;
#else
inline constexpr bool ENGINE_SPEAKS_ES5 = true;
#endif
