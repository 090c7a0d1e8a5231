#include "console/NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorlix {

namespace {

constexpr int kShownDigits = 7;

// A positive float written out exactly: value = 0.digits x 10^exponent, digits most
// significant first, no leading zero.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// digits are least significant first here, so a carry can grow the number at the back.
void multiplyBy(std::vector<std::uint8_t>& digits, unsigned factor) {
  unsigned carry = 0;
  for (auto& digit : digits) {
    const unsigned product = digit * factor + carry;
    digit = static_cast<std::uint8_t>(product % 10);
    carry = product / 10;
  }
  while (carry != 0) {
    digits.push_back(static_cast<std::uint8_t>(carry % 10));
    carry /= 10;
  }
}

// Every binary fraction has a finite decimal expansion: m x 2^-k = m x 5^k x 10^-k. Working
// on that expansion keeps the rounding to 7 digits free of any earlier rounding.
DecimalDigits exactDigits(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const unsigned biased = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  int binaryExponent = -149;
  if (biased != 0) {
    mantissa |= 0x800000u;
    binaryExponent = static_cast<int>(biased) - 150;
  }
  while ((mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++binaryExponent;
  }

  std::vector<std::uint8_t> reversed;
  for (std::uint32_t rest = mantissa; rest != 0; rest /= 10) {
    reversed.push_back(static_cast<std::uint8_t>(rest % 10));
  }
  int lastDigitPower = 0;
  if (binaryExponent > 0) {
    for (int i = 0; i < binaryExponent; ++i) multiplyBy(reversed, 2);
  } else {
    for (int i = 0; i < -binaryExponent; ++i) multiplyBy(reversed, 5);
    lastDigitPower = binaryExponent;
  }

  DecimalDigits exact;
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
    exact.digits.push_back(static_cast<char>('0' + *it));
  }
  exact.exponent = static_cast<int>(reversed.size()) + lastDigitPower;
  return exact;
}

// Half up on the eighth significant digit alone; the digits behind it are not looked at.
DecimalDigits roundToShown(DecimalDigits exact) {
  std::string& digits = exact.digits;
  const bool roundUp = digits.size() > kShownDigits && digits[kShownDigits] >= '5';
  if (digits.size() > kShownDigits) digits.resize(kShownDigits);
  if (roundUp) {
    int i = kShownDigits - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits = "1";
      ++exact.exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return exact;
}

std::string plainOrScientific(const DecimalDigits& shown) {
  const std::string& d = shown.digits;
  const int n = static_cast<int>(d.size());
  const int e = shown.exponent;
  if (e >= n && e <= kShownDigits) return d + std::string(static_cast<std::size_t>(e - n), '0');
  if (e > 0 && e < n) {
    return d.substr(0, static_cast<std::size_t>(e)) + "." + d.substr(static_cast<std::size_t>(e));
  }
  if (e <= 0 && n - e <= kShownDigits)
    return "." + std::string(static_cast<std::size_t>(-e), '0') + d;

  std::string text = d.substr(0, 1);
  if (n > 1) text += "." + d.substr(1);
  const int power = e - 1;
  text += "E";
  if (power > 0) text += "+";
  if (power < 0) text += "-";
  text += std::to_string(power < 0 ? -power : power);
  return text;
}

}  // namespace

Text numberText(float value) {
  // Not-a-number cannot arise from the system's counting; it shows as zero rather than as
  // digits of its bit pattern. Infinity shows as the largest float.
  if (std::isnan(value) || value == 0.0f) return " 0 ";
  const Text sign = std::signbit(value) ? "-" : " ";
  float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) magnitude = std::numeric_limits<float>::max();
  // A whole number below 10^7 is shown as its own digits (every byte count is one); the exact
  // expansion below would give the same text at many times the cost.
  if (magnitude < 1e7f && magnitude == std::floor(magnitude)) {
    return sign + std::to_string(static_cast<long>(magnitude)) + " ";
  }
  return sign + plainOrScientific(roundToShown(exactDigits(magnitude))) + " ";
}

}  // namespace vorlix
