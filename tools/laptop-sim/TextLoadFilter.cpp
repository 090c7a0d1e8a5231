#include "laptop-sim/TextLoadFilter.h"

namespace vorlix::laptopsim {

namespace {
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kDel = 127;
}  // namespace

void TextLoadFilter::put(std::uint8_t byte, std::string& out) {
  const bool lfAfterCr = afterCr_ && byte == kLf;
  if (byte == kNul || byte == kDel) return;  // dropped without ending a CR's pairing
  afterCr_ = byte == kCr;
  if (lfAfterCr) return;  // the CR already brought its LF
  out.push_back(static_cast<char>(byte));
  if (byte == kCr) out.push_back(static_cast<char>(kLf));
}

}  // namespace vorlix::laptopsim
