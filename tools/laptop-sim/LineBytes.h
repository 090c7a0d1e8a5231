#pragma once
// The bytes that carry a meaning on the line between the PC and the laptop.
#include <cstdint>

namespace vorlix::laptopsim {

inline constexpr std::uint8_t kXon = 17;
inline constexpr std::uint8_t kXoff = 19;
inline constexpr std::uint8_t kEndOfFile = 26;

}  // namespace vorlix::laptopsim
