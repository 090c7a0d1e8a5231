// Reading the number at the front of a text, and rounding to a 16-bit integer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "console/NumericValue.h"

namespace vorlix {
namespace {

struct ValueCase {
  std::string text;
  long double value;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class NumericValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NumericValueTest, ReadsTheNumberAtTheFront) {
  const long double value = numericValue(GetParam().text);
  EXPECT_EQ(value, GetParam().value) << "text '" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, NumericValueTest,
    ::testing::Values(ValueCase{"  7", 7}, ValueCase{"\t\n 42", 42}, ValueCase{"+5", 5},
                      ValueCase{"-5", -5}, ValueCase{".5", 0.5L}, ValueCase{"5.", 5},
                      ValueCase{"2.5.1", 2.5L}, ValueCase{"1e3", 1000}, ValueCase{"1D3", 1000},
                      ValueCase{"1d3", 1000}, ValueCase{"1E+3", 1000}, ValueCase{"1e-3", 1e-3L},
                      ValueCase{"-.5e1", -5}, ValueCase{"1E", 1}, ValueCase{"1E+", 1},
                      ValueCase{"12abc", 12}, ValueCase{"1 2", 1}, ValueCase{"- 5", 0},
                      ValueCase{"3,4", 3}, ValueCase{"7 days", 7},
                      ValueCase{"1E00000000000000000003", 1000},
                      ValueCase{"000000000000000000000001", 1},
                      ValueCase{"123456789012345678", 123456789012345678.0L},
                      ValueCase{"1234567890123456789", 1234567890123456780.0L},
                      ValueCase{"0.1234567890123456789", 0.123456789012345678L},
                      ValueCase{"0.0000000000000000000001234", 1.234e-22L},
                      ValueCase{"-32768", -32768}, ValueCase{"65536", 65536}));

INSTANTIATE_TEST_SUITE_P(NoNumber, NumericValueTest,
                         ::testing::Values(ValueCase{"", 0}, ValueCase{"abc", 0}, ValueCase{"-", 0},
                                           ValueCase{"&", 0}, ValueCase{"&H", 0}, ValueCase{".", 0},
                                           ValueCase{"E5", 0}, ValueCase{"  ", 0},
                                           ValueCase{"-&H10", 0}, ValueCase{"\r5", 0}));

INSTANTIATE_TEST_SUITE_P(
    Based, NumericValueTest,
    ::testing::Values(ValueCase{"&h1f", 31}, ValueCase{"&H1F", 31}, ValueCase{"&17", 15},
                      ValueCase{"&o17", 15}, ValueCase{"&Q17", 15}, ValueCase{"&B101", 5},
                      ValueCase{"&b102", 2}, ValueCase{"&9", 0}, ValueCase{"&H10000", 0},
                      ValueCase{"&HFFFF", -1}, ValueCase{"&H8000", -32768},
                      ValueCase{"&H7FFF", 32767}, ValueCase{"&177777", -1},
                      ValueCase{"&H00000000000001", 1}, ValueCase{"&HFFFFF", 0},
                      ValueCase{"&hZ", 0}, ValueCase{"  &H10 x", 16}, ValueCase{"& H1", 0}));

TEST(NumericValue, HugeExponentsGiveInfinityAndTinyOnesZero) {
  EXPECT_EQ(numericValue("1e99999999999999999999"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(numericValue("-1e5000"), -std::numeric_limits<long double>::infinity());
  EXPECT_EQ(numericValue("1e-99999"), 0.0L);
  EXPECT_EQ(numericValue("0e99999"), 0.0L);
  EXPECT_GT(numericValue("1e-4940"), 0.0L);  // below the normal range, still not zero
}

TEST(NumericValue, ExponentCountsAsAtMost9999) {
  // The digits themselves may reach further: 10^10005 times 10^-9999, not 10^-10000.
  EXPECT_EQ(numericValue("1" + std::string(10005, '0') + "e-10000"), 1e6L);
  EXPECT_EQ(numericValue("0." + std::string(10005, '0') + "1e+10010"), 1e-7L);
}

TEST(NumericValue, LargeAndSmallExponentsInRangeAreClose) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {{"1e4000", 1e4000L},
               {"2.5e-4000", 2.5e-4000L},
               {"1e300", 1e300L},
               {"123456789e4900", 123456789e4900L}};
  for (const auto& c : cases) {
    const long double value = numericValue(c.text);
    EXPECT_GT(value, 0.0L) << c.text;
    EXPECT_LT(std::fabs(value - c.value) / c.value, 1e-15L) << c.text;
  }
}

TEST(NumericValue, HoldsAtLeast64BitsOfMantissa) {
  EXPECT_GE(std::numeric_limits<long double>::digits, 64);
  EXPECT_EQ(numericValue("999999999999999999") - numericValue("999999999999999998"), 1.0L);
}

struct IntegerCase {
  long double value;
  std::int16_t integer;
};

class ToIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ToIntegerTest, RoundsHalfToEvenAndSaturates) {
  EXPECT_EQ(toInteger(GetParam().value), GetParam().integer) << "value " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToIntegerTest,
    ::testing::Values(IntegerCase{0, 0}, IntegerCase{0.5L, 0}, IntegerCase{1.5L, 2},
                      IntegerCase{2.5L, 2}, IntegerCase{3.5L, 4}, IntegerCase{-0.5L, 0},
                      IntegerCase{-1.5L, -2}, IntegerCase{-2.5L, -2}, IntegerCase{2.4999L, 2},
                      IntegerCase{2.5001L, 3}, IntegerCase{3.7L, 4}, IntegerCase{-3.7L, -4},
                      IntegerCase{4, 4}, IntegerCase{32767, 32767}, IntegerCase{32767.4L, 32767},
                      IntegerCase{32767.5L, 32767}, IntegerCase{40000, 32767},
                      IntegerCase{-32768, -32768}, IntegerCase{-32768.5L, -32768},
                      IntegerCase{-32769, -32768}, IntegerCase{1e30L, 32767},
                      IntegerCase{-1e30L, -32768},
                      IntegerCase{std::numeric_limits<long double>::infinity(), 32767},
                      IntegerCase{-std::numeric_limits<long double>::infinity(), -32768},
                      IntegerCase{std::numeric_limits<long double>::quiet_NaN(), 0}));

}  // namespace
}  // namespace vorlix
