/*
 * Checks upper-casing of code page bytes and the conversions between code page 437 bytes, their
 * glyphs and UTF-8. Both tests sweep the byte values, so a wrong mapping shows even where no
 * example names it.
 */
#include <gtest/gtest.h>

#include "core/Cp437.h"
#include "core/Text.h"

namespace vorlix {
namespace {

TEST(UpperCase, LettersAndTheSevenAccentedCapitals) {
  const Text lower = "az{`\x84\x94\x81\x82\xa4\x86\x87\x85";
  const Text upper = "AZ{`\x8e\x99\x9a\x90\xa5\x8f\x80\x85";  // a-grave (133) has no capital
  EXPECT_EQ(upperCase(lower), upper);
  for (int b = 0; b < 256; ++b) {
    bool changes = (b >= 'a' && b <= 'z') || b == 132 || b == 148 || b == 129 || b == 130 ||
                   b == 164 || b == 134 || b == 135;
    EXPECT_EQ(upperCaseByte(static_cast<unsigned char>(b)) != b, changes) << b;
  }
}

TEST(Cp437, GlyphsOfControlCodesAndRoundTrip) {
  EXPECT_EQ(cp437::glyph(0), U' ');
  EXPECT_EQ(cp437::glyph(1), U'\u263A');
  EXPECT_EQ(cp437::glyph(14), U'\u266B');
  EXPECT_EQ(cp437::glyph(27), U'\u2190');
  EXPECT_EQ(cp437::glyph(127), U'\u2302');
  EXPECT_EQ(cp437::glyph(130), U'\u00E9');
  // Byte 0 is left out: its glyph is a space, which leads back to 32 and not to 0.
  for (int b = 1; b < 256; ++b) {
    auto back = cp437::byteFor(cp437::glyph(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
    auto decoded = cp437::decodeUtf8(cp437::glyphUtf8(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->codePoint, cp437::glyph(static_cast<std::uint8_t>(b)));
  }
  // A control character's own code point is taken as well as its glyph, so U+001B and the left
  // arrow both give 27.
  EXPECT_EQ(cp437::byteFor(U'\x1b'), 27);
  EXPECT_EQ(cp437::byteFor(U'\x7f'), 127);
  EXPECT_FALSE(cp437::byteFor(U'\0').has_value());
  EXPECT_FALSE(cp437::byteFor(U'\u20AC').has_value());  // the euro sign is not in the page
  // A lead byte without its continuation byte is no character.
  EXPECT_FALSE(cp437::decodeUtf8("\xC3").has_value());
  EXPECT_FALSE(cp437::decodeUtf8("\xC0\xAF").has_value());  // overlong
}

}  // namespace
}  // namespace vorlix
