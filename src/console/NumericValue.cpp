#include "console/NumericValue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vorlix {

namespace {

constexpr int kSignificantDigits = 18;
constexpr int kExponentLimit = 9999;
// 10^27 is the largest power of ten a 64-bit mantissa holds exactly.
constexpr int kExactPowerLimit = 27;
// Powers of ten of this size stay finite in long double.
constexpr int kPowerStep = 4000;

class Reader {
 public:
  explicit Reader(const Text& text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return atEnd() ? 0 : byteAt(text_, pos_); }
  void advance() { ++pos_; }
  bool take(unsigned char wanted) {
    if (atEnd() || peek() != wanted) return false;
    advance();
    return true;
  }

 private:
  const Text& text_;
  std::size_t pos_ = 0;
};

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int digitValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  const unsigned char upper = upperCaseByte(c);
  if (upper >= 'A' && upper <= 'Z') return upper - 'A' + 10;
  return 99;
}

long double powerOfTen(int power) {
  long double result = 1.0L;
  for (int i = 0; i < power; ++i) result *= 10.0L;
  return result;
}

// mantissa x 10^power for a whole mantissa of at least 1: a power of ten too large for the
// type makes the product infinite, as it should be; a negative power is applied in finite
// steps so that a result in the subnormal range does not become zero too early.
long double scaleByPowerOfTen(long double mantissa, int power) {
  long double value = mantissa;
  while (power < -kPowerStep) {
    value /= std::pow(10.0L, static_cast<long double>(kPowerStep));
    power += kPowerStep;
  }
  if (power >= 0) {
    return value * (power <= kExactPowerLimit ? powerOfTen(power)
                                              : std::pow(10.0L, static_cast<long double>(power)));
  }
  return value / (-power <= kExactPowerLimit ? powerOfTen(-power)
                                             : std::pow(10.0L, static_cast<long double>(-power)));
}

long double basedNumber(Reader& in) {
  int base = 8;
  switch (upperCaseByte(in.peek())) {
    case 'H':
      base = 16;
      in.advance();
      break;
    case 'O':
    case 'Q':
      in.advance();
      break;
    case 'B':
      base = 2;
      in.advance();
      break;
    default:
      break;  // the character is the first octal digit, or ends the number
  }
  std::uint32_t number = 0;
  bool anyDigit = false;
  while (!in.atEnd() && digitValue(in.peek()) < base) {
    number = number * static_cast<std::uint32_t>(base) +
             static_cast<std::uint32_t>(digitValue(in.peek()));
    anyDigit = true;
    in.advance();
    if (number > 0xFFFFu) return 0.0L;
  }
  if (!anyDigit) return 0.0L;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

int exponentPart(Reader& in) {
  const unsigned char letter = in.peek();
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return 0;
  in.advance();
  bool negative = false;
  if (!in.take('+')) negative = in.take('-');
  int exponent = 0;
  while (isDigit(in.peek())) {
    if (exponent < kExponentLimit) exponent = exponent * 10 + (in.peek() - '0');
    in.advance();
  }
  if (exponent > kExponentLimit) exponent = kExponentLimit;
  return negative ? -exponent : exponent;
}

long double decimalNumber(Reader& in) {
  bool negative = false;
  if (!in.take('+')) negative = in.take('-');

  std::uint64_t mantissa = 0;
  int significant = 0;
  int power = 0;  // of the last digit kept in mantissa
  bool anyDigit = false;
  bool afterPoint = false;
  for (;;) {
    const unsigned char c = in.peek();
    if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (isDigit(c)) {
      anyDigit = true;
      if (significant == 0 && c == '0') {
        if (afterPoint) --power;
      } else if (significant < kSignificantDigits) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (afterPoint) --power;
      } else if (!afterPoint) {
        ++power;  // a digit beyond the 18th counts as zero
      }
    } else {
      break;
    }
    in.advance();
  }
  if (!anyDigit) return 0.0L;
  const int exponent = exponentPart(in);
  if (mantissa == 0) return 0.0L;
  const long double magnitude =
      scaleByPowerOfTen(static_cast<long double>(mantissa), power + exponent);
  return negative ? -magnitude : magnitude;
}

}  // namespace

long double numericValue(const Text& text) {
  Reader in(text);
  while (in.take(' ') || in.take('\t') || in.take('\n')) {
  }
  if (in.take('&')) return basedNumber(in);
  return decimalNumber(in);
}

std::int16_t toInteger(long double value) {
  constexpr long double kLowest = -32768.0L;
  constexpr long double kHighest = 32767.0L;
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return INT16_MIN;
  if (value >= kHighest) return INT16_MAX;
  const long double below = std::floor(value);
  const long double fraction = value - below;
  long double rounded = below;
  if (fraction > 0.5L) {
    rounded = below + 1.0L;
  } else if (fraction == 0.5L && std::fmod(below, 2.0L) != 0.0L) {
    rounded = below + 1.0L;
  }
  if (rounded > kHighest) return INT16_MAX;
  return static_cast<std::int16_t>(rounded);
}

}  // namespace vorlix
