#include "laptopfiles/CoImage.h"

namespace vorlix {

namespace {

std::uint16_t wordAt(const Text& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(byteAt(bytes, at) | (byteAt(bytes, at + 1) << 8));
}

void appendWord(Text& bytes, std::uint16_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8);
}

}  // namespace

Text CoImage::fileBytes() const {
  Text bytes;
  appendWord(bytes, start);
  appendWord(bytes, length);
  appendWord(bytes, entry);
  return bytes + program;
}

CoReading readCoImage(const Text& fileBytes) {
  CoReading read;
  if (fileBytes.size() < kCoHeaderSize) {
    read.problem =
        "has " + std::to_string(fileBytes.size()) + " bytes, fewer than the 6 of a .CO header";
    return read;
  }
  CoImage& image = read.image;
  image.start = wordAt(fileBytes, 0);
  image.length = wordAt(fileBytes, 2);
  image.entry = wordAt(fileBytes, 4);
  const std::size_t after = fileBytes.size() - kCoHeaderSize;
  if (after != image.length) {
    read.problem = "its header gives a length of " + std::to_string(image.length) + " bytes, but " +
                   std::to_string(after) + " follow it";
    return read;
  }
  if (image.end() > 0x10000) {
    read.problem = "start " + std::to_string(image.start) + " plus length " +
                   std::to_string(image.length) + " is " + std::to_string(image.end()) +
                   ", beyond the 65536 bytes of memory";
    return read;
  }
  image.program = fileBytes.substr(kCoHeaderSize);
  return read;
}

}  // namespace vorlix
