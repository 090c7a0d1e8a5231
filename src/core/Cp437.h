#pragma once
// Code page 437: the PC's character set. Every byte has a glyph, the control codes included
// (a smiling face for 1, a house for 127); byte 0 shows as a blank.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::cp437 {

// The Unicode code point shown for a byte.
char32_t glyph(std::uint8_t byte);
// The glyph as UTF-8.
std::string glyphUtf8(std::uint8_t byte);
// The byte whose glyph or character is `codePoint`: ASCII (1 to 127) maps to itself, 128-255
// by the code page, and the control-code glyphs back to their codes (so both U+001B and its
// glyph U+2190 give 27). Nothing for a code point that the code page lacks, nor for 0.
std::optional<std::uint8_t> byteFor(char32_t codePoint);

// Decodes one UTF-8 character at the front of `text`; the code point and its length in bytes,
// or nothing for an invalid or incomplete sequence.
struct Decoded {
  char32_t codePoint;
  std::size_t length;
};
std::optional<Decoded> decodeUtf8(std::string_view text);
std::string encodeUtf8(char32_t codePoint);

}  // namespace vorlix::cp437
