#pragma once
// Texts are byte strings, one byte per character in code page 437.
#include <string>

namespace vorlix {

using Text = std::string;

inline unsigned char byteAt(const Text& text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// a-z to A-Z and the seven accented capitals of code page 437; the length never changes.
Text upperCase(const Text& text);
unsigned char upperCaseByte(unsigned char byte);

}  // namespace vorlix
