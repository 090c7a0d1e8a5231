/*
 * Feeds raw bytes one at a time through a MarkedInput and checks the characters and error flags
 * that come out. A doubled FF yields one plain FF, while FF 00 flags the character behind it, as
 * parity or framing depending on setParityEnabled; a zero there means a break. The decoder keeps
 * its place in a mark between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/PortDriver.h"
#include "serial/pc/MarkedInput.h"

namespace vorlix {
namespace {

// Bytes that only open or continue a mark yield no symbol, so the result can be shorter than the
// input or empty.
std::vector<LineSymbol> decode(MarkedInput& input, const std::string& bytes) {
  std::vector<LineSymbol> symbols;
  for (char c : bytes) {
    if (auto symbol = input.add(static_cast<std::uint8_t>(c))) symbols.push_back(*symbol);
  }
  return symbols;
}

TEST(MarkedInput, MarksBecomeLineErrors) {
  struct Case {
    std::string bytes;
    bool parity;
    std::vector<LineSymbol> symbols;
  };
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  const std::vector<Case> cases = {
      {"ab", false, {{'a', 0}, {'b', 0}}},
      {std::string("\xFF\xFF", 2), false, {{0xFF, 0}}},
      {std::string("\xFF\x00Q", 3), false, {{'Q', lineErrors::kFraming}}},
      {std::string("\xFF\x00Q", 3), true, {{'Q', lineErrors::kParity}}},
      {std::string("\xFF\x00\x00", 3), false, {{0, lineErrors::kBreak}}},
      {std::string("\x00\xFF\xFFz", 4), false, {{0, 0}, {0xFF, 0}, {'z', 0}}},
  };
  for (const Case& c : cases) {
    MarkedInput input;
    input.setParityEnabled(c.parity);
    EXPECT_EQ(decode(input, c.bytes), c.symbols) << c.bytes.size();
  }
}

TEST(MarkedInput, AMarkSplitAcrossReadsIsStillOneCharacter) {
  MarkedInput input;
  EXPECT_TRUE(decode(input, "\xFF").empty());
  EXPECT_TRUE(decode(input, std::string(1, '\0')).empty());
  EXPECT_EQ(decode(input, "k"), (std::vector<LineSymbol>{{'k', lineErrors::kFraming}}));
  EXPECT_EQ(decode(input, "k"), (std::vector<LineSymbol>{{'k', 0}}));
}

}  // namespace
}  // namespace vorlix
