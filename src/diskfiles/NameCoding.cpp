#include "diskfiles/NameCoding.h"

#include <string_view>

#include "core/Cp437.h"

namespace vorlix {

std::optional<std::string> linuxName(const Text& name) {
  std::string result;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char byte = byteAt(name, i);
    if (byte == 0) return std::nullopt;
    result += cp437::glyphUtf8(byte);
  }
  return result;
}

ListedName listedName(const std::string& linuxName) {
  ListedName listed;
  std::string_view rest = linuxName;
  while (!rest.empty()) {
    auto decoded = cp437::decodeUtf8(rest);
    std::optional<std::uint8_t> byte;
    if (decoded) byte = cp437::byteFor(decoded->codePoint);
    if (byte) {
      listed.text += static_cast<char>(*byte);
    } else {
      listed.standIns.push_back(listed.text.size());
      listed.text += static_cast<char>(kStandInByte);
    }
    // An invalid sequence costs one stand-in per byte; an unknown character one in all.
    rest.remove_prefix(decoded ? decoded->length : 1);
  }
  return listed;
}

}  // namespace vorlix
