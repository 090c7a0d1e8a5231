// Fuzzes the reading of numbers from text and the rounding to 16-bit integers. The input is
// read three ways: as a text of its own (any value but not-a-number, and its rounding within
// half a unit, halves to even, clamped to the 16-bit range); as the raw bits of a long double
// for the rounding alone; and as the choices for a short integer text, decimal (blanks, sign,
// up to 18 digits, something that ends the number) or based (&H, &O, &Q, &, &B with leading
// zeros; 0 past 16 bits), whose value must come out exact.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "console/NumericValue.h"

namespace {

using vorlix::Text;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;

constexpr long double kLowest = -32768.0L;
constexpr long double kHighest = 32767.0L;
constexpr char kBlanks[] = {' ', '\t', '\n'};
// Each of these ends a decimal number without being part of it.
constexpr char kEnders[] = {' ', ',', 'x', ';', '\t', '&', '+', '-'};
constexpr char kDigits[] = "0123456789ABCDEF";

void checkRounding(long double value) {
  const std::int16_t rounded = vorlix::toInteger(value);
  if (std::isnan(value)) return;
  if (value <= kLowest) {
    require(rounded == INT16_MIN, "values from -32768 down round to -32768");
    return;
  }
  if (value >= kHighest) {
    require(rounded == INT16_MAX, "values from 32767 up round to 32767");
    return;
  }
  const long double distance = std::fabs(static_cast<long double>(rounded) - value);
  require(distance <= 0.5L, "rounding moves a value by at most one half");
  if (distance == 0.5L) require(rounded % 2 == 0, "a half rounds to the even neighbour");
}

long double fromBits(FuzzInput& in) {
  unsigned char bits[sizeof(long double)] = {};
  for (unsigned char& b : bits) b = in.byte();
  long double value = 0;
  std::memcpy(&value, bits, sizeof value);
  return value;
}

void checkDecimal(FuzzInput& in) {
  Text text;
  for (int n = in.inRange(0, 3); n > 0; --n) text += kBlanks[in.byte() % 3];
  const int sign = in.inRange(0, 2);  // none, "+", "-"
  if (sign == 1) text += '+';
  if (sign == 2) text += '-';
  std::int64_t magnitude = 0;
  for (int digits = in.inRange(1, 18); digits > 0; --digits) {
    const int digit = in.inRange(0, 9);
    magnitude = magnitude * 10 + digit;
    text += static_cast<char>('0' + digit);
  }
  if (!in.empty()) text += kEnders[in.byte() % sizeof kEnders] + in.rest();
  const std::int64_t expected = sign == 2 ? -magnitude : magnitude;

  const long double value = vorlix::numericValue(text);
  require(value == static_cast<long double>(expected), "a decimal integer reads exactly");
  const std::int64_t clamped = expected < -32768 ? -32768 : expected > 32767 ? 32767 : expected;
  require(vorlix::toInteger(value) == clamped, "a decimal integer rounds to itself, clamped");
}

void checkBased(FuzzInput& in) {
  struct Base {
    const char* prefix;
    unsigned radix;
  };
  constexpr Base kBases[] = {{"&H", 16}, {"&h", 16}, {"&O", 8}, {"&o", 8}, {"&Q", 8},
                             {"&q", 8},  {"&", 8},   {"&B", 2}, {"&b", 2}};
  const Base base = kBases[in.byte() % (sizeof kBases / sizeof kBases[0])];
  // Past 16 bits the number is refused and reads 0.
  const auto number = static_cast<unsigned>(in.inRange(0, 0xFFFFF));
  const bool lowerLetters = (in.byte() & 1) != 0;

  Text digits;
  for (unsigned rest = number; rest != 0; rest /= base.radix) {
    char digit = kDigits[rest % base.radix];
    if (lowerLetters && digit >= 'A') digit = static_cast<char>(digit - 'A' + 'a');
    digits.insert(digits.begin(), digit);
  }
  if (digits.empty()) digits = "0";
  const Text text = base.prefix + Text(static_cast<std::size_t>(in.inRange(0, 2)), '0') + digits +
                    (in.empty() ? Text() : " " + in.rest());

  const long double expected =
      number > 0xFFFFu ? 0 : static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  require(vorlix::numericValue(text) == expected, "a based number reads as its 16 bits, signed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long double value = vorlix::numericValue(Text(reinterpret_cast<const char*>(data), size));
  require(!std::isnan(value), "a text never reads as not-a-number");
  checkRounding(value);

  FuzzInput in(data, size);
  checkRounding(fromBits(in));
  FuzzInput choices(data, size);
  if ((choices.byte() & 1) == 0) {
    checkDecimal(choices);
  } else {
    checkBased(choices);
  }
  return 0;
}
