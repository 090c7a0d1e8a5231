#pragma once
// The settings read from a link specification such as "com1:9600,n,8,1,ds,rs,cs,cd".
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vorlix {

enum class Parity { None, Even, Odd, Mark, Space };

// Modem-status lines, with the bit values of the PC's modem status register.
namespace lines {
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kRi = 0x40;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace lines

struct LinkSettings {
  int portNumber = 0;  // 1 to 4
  long speed = 0;      // bit/s
  int dataBits = 8;    // 5 to 8
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
  std::uint8_t receiveMask = 0xFF;
  bool rtsRaised = true;
  std::uint8_t requiredLines = 0;  // lines::k* bits
  std::uint16_t ctsTimeoutMs = 1000;
  std::uint16_t dsrTimeoutMs = 1000;
  std::uint16_t dcdTimeoutMs = 0;
  std::uint16_t handshakeTimeoutMs = 0;  // the largest of the three
  bool lineFeed = false;                 // "LF"
  bool parityErrors = false;             // "PE"
  bool keepDtr = false;                  // "DT"
  bool operator==(const LinkSettings&) const = default;
};

// One character's time on the line: a start bit, the data bits, the parity bit if any, the stop
// bits.
inline std::chrono::nanoseconds characterTime(const LinkSettings& settings) {
  const long bits =
      1 + settings.dataBits + (settings.parity == Parity::None ? 0 : 1) + settings.stopBits;
  return std::chrono::nanoseconds(bits * 1'000'000'000LL / std::max(settings.speed, 1L));
}

}  // namespace vorlix
