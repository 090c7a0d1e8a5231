/*
 * Decodes marked tty input one byte at a time, with the state remembering how much of a 255
 * sequence has been seen.
 */
#include "serial/pc/MarkedInput.h"

#include "serial/PortDriver.h"

namespace vorlix {

std::optional<LineSymbol> MarkedInput::add(std::uint8_t byte) {
  switch (state_) {
    case State::Plain:
      if (byte == 0xFF) {
        state_ = State::AfterMark;
        return std::nullopt;
      }
      return LineSymbol{byte, 0};
    case State::AfterMark:
      if (byte == 0x00) {
        state_ = State::AfterMarkZero;
        return std::nullopt;
      }
      // 255 255 is a real 255; the kernel sends nothing else after a lone 255.
      state_ = State::Plain;
      return LineSymbol{0xFF, 0};
    case State::AfterMarkZero:
      state_ = State::Plain;
      if (byte == 0x00) return LineSymbol{0, lineErrors::kBreak};
      // With parity on, 255 0 65 returns nothing twice, then 65 with kParity.
      return LineSymbol{byte, parityEnabled_ ? lineErrors::kParity : lineErrors::kFraming};
  }
  return std::nullopt;
}

}  // namespace vorlix
