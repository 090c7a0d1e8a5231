#include "core/Text.h"

namespace vorlix {

unsigned char upperCaseByte(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 32);
  switch (byte) {
    case 132:
      return 142;  // a umlaut
    case 148:
      return 153;  // o umlaut
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 164:
      return 165;  // n tilde
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    default:
      return byte;
  }
}

Text upperCase(const Text& text) {
  Text result = text;
  for (char& c : result) c = static_cast<char>(upperCaseByte(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace vorlix
