#include "laptopfiles/ProgramRecogniser.h"

namespace vorlix {

namespace {

constexpr unsigned char kUpperMemory = 0x80;

}  // namespace

bool mayBeTokenised(const Text& head) {
  if (head.size() < 2) return false;
  const bool emptyProgram = byteAt(head, 0) == 0 && byteAt(head, 1) == 0;
  return emptyProgram || byteAt(head, 1) >= kUpperMemory;
}

bool looksTokenised(const Text& image) {
  return image.size() <= kLongestProgram && mayBeTokenised(image) && image.find('\0') != Text::npos;
}

}  // namespace vorlix
