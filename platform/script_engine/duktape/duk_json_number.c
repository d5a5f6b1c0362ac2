/* JSON.parse's own way to a number (the build patches the engine's JSON reader to ask here first).
 * The engine converts every number through exact big-number arithmetic, a microsecond or more
 * each; this takes the numbers that one floating-point operation converts exactly or rounds
 * without a tie (at most 2^53 in significant digits, a power of ten up to 1e22 and, when
 * multiplying, an exact product), so the value is the one the engine's conversion gives. Anything
 * else, malformed text included, is left to the engine. */
#include <stdint.h>

#include "duktape.h"

static const double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
static const int MAX_POWER = 22;
static const uint64_t EXACT_LIMIT = (uint64_t)1 << 53;

static int is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

duk_bool_t tts_duk_json_number(const unsigned char* text, duk_size_t length, double* number) {
  duk_size_t at = 0;
  const int negative = length > 0 && text[0] == '-';
  uint64_t digits = 0;
  long exponent = 0; /* of ten, applied to `digits` */
  double value;
  at += (duk_size_t)negative;
  if (at == length || !is_digit(text[at]) ||
      (text[at] == '0' && at + 1 < length && is_digit(text[at + 1]))) {
    return 0;
  }
  for (; at < length && is_digit(text[at]); ++at) {
    if (digits >= EXACT_LIMIT) return 0;
    digits = digits * 10 + (uint64_t)(text[at] - '0');
  }
  if (at < length && text[at] == '.') {
    if (++at == length || !is_digit(text[at])) return 0;
    for (; at < length && is_digit(text[at]); ++at, --exponent) {
      if (digits >= EXACT_LIMIT) return 0;
      digits = digits * 10 + (uint64_t)(text[at] - '0');
    }
  }
  if (at < length && (text[at] == 'e' || text[at] == 'E')) {
    const int negative_power = ++at < length && text[at] == '-';
    long power = 0;
    if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == length || !is_digit(text[at])) return 0;
    for (; at < length && is_digit(text[at]); ++at) {
      if (power > 1000) return 0;
      power = power * 10 + (text[at] - '0');
    }
    exponent += negative_power ? -power : power;
  }
  if (at != length || digits > EXACT_LIMIT) return 0;
  if (digits == 0) {
    value = 0.0;
  } else if (exponent >= 0 && exponent <= MAX_POWER) {
    value = (double)digits * POWERS_OF_TEN[exponent];
    if (value >= (double)EXACT_LIMIT) return 0; /* the product may have been rounded */
  } else if (exponent < 0 && -exponent <= MAX_POWER) {
    /* A quotient of two exact doubles is rounded once; it is never a tie, since a tie would
     * need 54 significant bits and digits / 10^k either has at most 53 or is not dyadic. */
    value = (double)digits / POWERS_OF_TEN[-exponent];
  } else {
    return 0;
  }
  *number = negative ? -value : value;
  return 1;
}
