#pragma once
// Reads what a Linux tty delivers with parity marking on (PARMRK): 255 0 X is the character X
// with a parity or framing error, 255 0 0 a break, 255 255 a real 255. Which of the two errors
// the mark meant is not in the data: with parity on it counts as a parity error, else as a
// framing error. The state carries over from one read to the next.
#include <cstdint>
#include <optional>

#include "serial/pc/LineSide.h"

namespace vorlix {

class MarkedInput {
 public:
  void setParityEnabled(bool enabled) { parityEnabled_ = enabled; }
  // The character `byte` completes, if any.
  std::optional<LineSymbol> add(std::uint8_t byte);

 private:
  enum class State { Plain, AfterMark, AfterMarkZero };
  State state_ = State::Plain;
  bool parityEnabled_ = false;
};

}  // namespace vorlix
