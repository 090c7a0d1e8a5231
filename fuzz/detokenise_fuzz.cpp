// Fuzzes the detokeniser two ways. The whole input as an image: it lists or it breaks, never
// both; a break lies within the image; a listing has a CR LF line per line and no 0 byte. And
// the input cut into lines (a length byte and that many bytes each, their 0 bytes made 1),
// numbered upwards and linked as the laptop links them from an address in its upper memory: such
// an image always parses, into as many lines, each its number and a blank first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Text.h"
#include "laptopfiles/Detokeniser.h"

namespace {

using vorlix::detokenise;
using vorlix::Detokenised;
using vorlix::Text;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;

std::size_t countOf(const Text& text, const Text& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != Text::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void checkAny(const Text& image) {
  const Detokenised program = detokenise(image);
  if (program.broken) {
    require(program.listing.empty(), "a broken image lists nothing");
    require(program.broken->offset <= image.size(), "a break lies within the image");
    return;
  }
  require(program.listing.find('\0') == Text::npos, "a listing holds no 0 byte");
  require(countOf(program.listing, "\r\n") >= static_cast<std::size_t>(program.lineCount),
          "a CR LF ends every line");
}

void word(Text& image, unsigned value) {
  image += static_cast<char>(value & 0xFF);
  image += static_cast<char>((value >> 8) & 0xFF);
}

void checkBuilt(FuzzInput& in) {
  const unsigned base = static_cast<unsigned>(in.inRange(0x8000, 0xBE00));
  Text image;
  std::vector<unsigned> numbers;
  unsigned number = static_cast<unsigned>(in.inRange(0, 9));
  while (!in.empty() && number <= 0xFFFF && image.size() < 0x4000) {
    Text body = in.text(256);
    for (char& c : body) {
      if (c == '\0') c = '\1';
    }
    word(image, base + static_cast<unsigned>(image.size() + 4 + body.size() + 1));
    word(image, number);
    image += body + '\0';
    numbers.push_back(number);
    number += 1 + static_cast<unsigned>(in.byte());
  }
  word(image, 0);
  const Detokenised program = detokenise(image);
  require(!program.broken, "an image linked as the laptop links it parses");
  require(program.lineCount == static_cast<int>(numbers.size()), "every line is listed");
  if (!numbers.empty()) {
    require(program.listing.rfind(std::to_string(numbers[0]) + " ", 0) == 0,
            "a line begins with its number and a blank");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkAny(Text(reinterpret_cast<const char*>(data), size));
  FuzzInput in(data, size);
  checkBuilt(in);
  return 0;
}
