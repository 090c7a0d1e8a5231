// How numbers are shown: sign, 7 digits rounded half up on the eighth exact digit, plain or
// scientific notation, one trailing blank.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "console/NumberText.h"

namespace vorlix {
namespace {

struct NumberCase {
  float value;
  const char* text;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, ShowsTheValue) {
  EXPECT_EQ(numberText(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextTest,
    ::testing::Values(NumberCase{0.0f, " 0 "}, NumberCase{1.0f, " 1 "}, NumberCase{-5.0f, "-5 "},
                      NumberCase{1234567.0f, " 1234567 "}, NumberCase{10000000.0f, " 1E+7 "},
                      NumberCase{12345678.0f, " 1.234568E+7 "},
                      NumberCase{16777216.0f, " 1.677722E+7 "}, NumberCase{0.5f, " .5 "},
                      NumberCase{1.5f, " 1.5 "}, NumberCase{123.456f, " 123.456 "},
                      NumberCase{0.0001234f, " .0001234 "}, NumberCase{0.00001234f, " 1.234E-5 "}));

INSTANTIATE_TEST_SUITE_P(
    Edges, NumberTextTest,
    ::testing::Values(NumberCase{-0.0f, " 0 "}, NumberCase{0.1f, " .1 "}, NumberCase{0.3f, " .3 "},
                      NumberCase{1e-10f, " 1E-10 "}, NumberCase{9999999.0f, " 9999999 "},
                      // 9999999.5 is no float; it is stored as 10000000.
                      NumberCase{9999999.5f, " 1E+7 "}, NumberCase{10000001.0f, " 1E+7 "},
                      // Exact ties in the eighth digit go up, where printf would round to even.
                      NumberCase{12345685.0f, " 1.234569E+7 "}, NumberCase{1234568.5f, " 1234569 "},
                      NumberCase{16777215.0f, " 1.677722E+7 "},
                      // 0.01f is 0.0099999997...: the carry runs out of the first digit.
                      NumberCase{0.01f, " .01 "}, NumberCase{9.9999996f, " 10 "},
                      NumberCase{999999.95f, " 999999.9 "}, NumberCase{99999.995f, " 99999.99 "},
                      NumberCase{2.0f / 3.0f, " .6666667 "}, NumberCase{1.0f / 3.0f, " .3333333 "},
                      NumberCase{0.001f, " .001 "}, NumberCase{0.000025f, " .000025 "},
                      NumberCase{0.000001f, " .000001 "}, NumberCase{0.0000001f, " .0000001 "},
                      NumberCase{0.00000001f, " 1E-8 "}, NumberCase{0.099999995f, " 9.999999E-2 "},
                      NumberCase{-0.5f, "-.5 "}, NumberCase{-12345678.0f, "-1.234568E+7 "},
                      NumberCase{65535.0f, " 65535 "}, NumberCase{100.0f, " 100 "},
                      NumberCase{1e38f, " 1E+38 "},
                      NumberCase{std::numeric_limits<float>::max(), " 3.402823E+38 "},
                      NumberCase{std::numeric_limits<float>::min(), " 1.175494E-38 "},
                      NumberCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
                      NumberCase{-std::numeric_limits<float>::infinity(), "-3.402823E+38 "},
                      NumberCase{std::numeric_limits<float>::quiet_NaN(), " 0 "}));

TEST(NumberText, WholeNumbersShowEveryDigitUpTo9999999) {
  for (int value = 1; value <= 9999999; value = value * 3 + 1) {
    EXPECT_EQ(numberText(static_cast<float>(value)), " " + std::to_string(value) + " ");
    EXPECT_EQ(numberText(static_cast<float>(-value)), "-" + std::to_string(value) + " ");
  }
}

}  // namespace
}  // namespace vorlix
