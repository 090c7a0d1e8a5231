#pragma once
// Line errors that came with a received byte, as bits with the values of the PC's line status.
// Both sides of the driver seam use them: the drivers that report them and the link that keeps
// them with each byte.
#include <cstdint>

namespace vorlix::lineErrors {

inline constexpr std::uint8_t kOverrun = 0x02;
inline constexpr std::uint8_t kParity = 0x04;
inline constexpr std::uint8_t kFraming = 0x08;
inline constexpr std::uint8_t kBreak = 0x10;
inline constexpr std::uint8_t kAny = kOverrun | kParity | kFraming | kBreak;

}  // namespace vorlix::lineErrors
