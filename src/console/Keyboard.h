#pragma once
// What the console model needs of a keyboard: key presses as a character byte and the PC scan
// code, in the order typed.
#include <cstdint>
#include <optional>

#include "core/Readiness.h"

namespace vorlix {

struct Key {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  bool operator==(const Key&) const = default;
};

namespace keys {
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kLeftScan = 75;
}  // namespace keys

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key if one is available now; never waits.
  virtual std::optional<Key> pollKey() = 0;
  // Waits for the next key (may throw StopRequested when the program must end).
  virtual Key waitKey() = 0;
  // Ready when pollKey() would give a key.
  virtual Readiness& readiness() = 0;
};

}  // namespace vorlix
