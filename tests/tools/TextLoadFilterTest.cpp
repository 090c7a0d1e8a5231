/*
 * Feeds strings byte by byte to a TextLoadFilter, which appends to out whatever should be stored,
 * and compares the result with a table of cases.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "laptop-sim/TextLoadFilter.h"

namespace vorlix::laptopsim {
namespace {

struct FilterCase {
  std::string in;
  std::string out;
};

// Shown in test names with control bytes as numbers, e.g. a<13>b.
void PrintTo(const FilterCase& c, std::ostream* os) {
  // The unsigned type matters: 0xff prints as <255>, where a signed char would give a negative
  // number.
  for (unsigned char b : c.in) {
    if (b >= 32 && b < 127) {
      *os << b;
    } else {
      *os << '<' << static_cast<int>(b) << '>';
    }
  }
}

class TextLoadFilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(TextLoadFilterCases, GivesWhatTextLoadStores) {
  TextLoadFilter filter;
  std::string out;
  for (char c : GetParam().in) filter.put(static_cast<std::uint8_t>(c), out);
  EXPECT_EQ(out, GetParam().out);
}

// A CR gives CR LF at once and an LF right after it is dropped, so "\r\r\n" becomes two line ends.
// The NUL case needs its explicit length, and the split literal keeps b from being read as a hex
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, TextLoadFilterCases,
                         testing::Values(FilterCase{"plain", "plain"}, FilterCase{"a\rb", "a\r\nb"},
                                         FilterCase{"a\r\nb", "a\r\nb"}, FilterCase{"a\r", "a\r\n"},
                                         FilterCase{"\r\r\n", "\r\n\r\n"},
                                         FilterCase{"a\nb", "a\nb"}, FilterCase{"\n\r", "\n\r\n"},
                                         FilterCase{"a\tb", "a\tb"},
                                         FilterCase{std::string("a\0b", 3), "ab"},
                                         FilterCase{"a\x7f"
                                                    "b",
                                                    "ab"},
                                         FilterCase{"\x1a\x11\xff", "\x1a\x11\xff"}));

}  // namespace
}  // namespace vorlix::laptopsim
