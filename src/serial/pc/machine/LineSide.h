#pragma once
// The far side of an emulated UART: the cable and whatever sits at its other end. The UART pulls
// received characters when its receiver is ready for one and pushes each transmitted character
// as it leaves the shift register. A line side tells its listener when it has news (a character
// to receive, room to transmit again, changed modem lines), from any thread, never while holding
// a lock of its own that receive() or transmit() take.
#include <cstdint>
#include <optional>

#include "core/LineErrors.h"

namespace vorlix {

// A character as it arrives, with the line errors (lineErrors::k* bits) it came with; kOverrun
// means a character was lost on the way before this one.
struct LineSymbol {
  std::uint8_t byte = 0;
  std::uint8_t errors = 0;
  bool operator==(const LineSymbol&) const = default;
};

class LineListener {
 public:
  virtual ~LineListener() = default;
  virtual void lineChanged() = 0;
};

class LineSide {
 public:
  virtual ~LineSide() = default;
  // After it returns the previous listener is called no more.
  virtual void setListener(LineListener* listener) = 0;
  // The next character from the far end; never waits.
  virtual std::optional<LineSymbol> receive() = 0;
  // false: the line cannot take the character now; the listener hears when it can.
  virtual bool transmit(std::uint8_t byte) = 0;
  // The UART's modem control register (DTR 0x01, RTS 0x02, OUT1, OUT2, loop).
  virtual void setModemControl(std::uint8_t modemControl) = 0;
  // CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80 as the far end drives them.
  virtual std::uint8_t modemStatus() = 0;
  // The divisor and the line control value (DLAB clear) whenever they change.
  virtual void setFormat(std::uint16_t divisor, std::uint8_t lineControl) = 0;
};

}  // namespace vorlix
