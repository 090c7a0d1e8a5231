#pragma once
// Builds a tokenised BASIC image byte by byte, as the laptop keeps a program in memory: each
// line its link (the address of the next line, from `base`), its number, its bytes and a 0.
#include <string>

#include "core/Text.h"

namespace vorlix::testsupport {

class TokenisedImage {
 public:
  explicit TokenisedImage(unsigned base = 0x8001) : base_(base) {}

  TokenisedImage& line(unsigned number, const Text& body) {
    const std::size_t next = image_.size() + 4 + body.size() + 1;
    word(base_ + static_cast<unsigned>(next));
    word(number);
    image_ += body;
    image_ += '\0';
    return *this;
  }
  // The 0 link that ends the chain in memory.
  TokenisedImage& end() {
    word(0);
    return *this;
  }
  const Text& bytes() const { return image_; }

 private:
  void word(unsigned value) {
    image_ += static_cast<char>(value & 0xFF);
    image_ += static_cast<char>((value >> 8) & 0xFF);
  }

  unsigned base_;
  Text image_;
};

// A byte as a one-character text.
inline Text b(unsigned value) {
  return Text(1, static_cast<char>(value));
}

}  // namespace vorlix::testsupport
