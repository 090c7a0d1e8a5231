#pragma once
// Reading numbers from text: the number at the front of the text (decimal with exponent, or
// &H/&O/&Q/&B and &-octal 16-bit numbers), 0 when there is none. At least 64 bits of mantissa.
// toInteger rounds to a 16-bit signed integer, halves to even.
#include <cstdint>

#include "core/Text.h"

namespace vorlix {

long double numericValue(const Text& text);
std::int16_t toInteger(long double value);

}  // namespace vorlix
