#pragma once
// The termios settings of a port in raw mode: the frame and speed asked for, line errors marked
// in the data (PARMRK), no software or hardware flow control by the kernel, one-byte reads.
// Linux keeps a port's settings from one open to the next, so every flag that matters is set
// explicitly, and tcsetattr succeeds when any part took, so what was set is compared part by part.
#include <termios.h>

#include <optional>

#include "serial/LinkSettings.h"

namespace vorlix {

struct TtyFormat {
  long speed = 9600;  // bit/s
  int dataBits = 8;   // 5 to 8
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
};

inline TtyFormat formatOf(const LinkSettings& settings) {
  return TtyFormat{settings.speed, settings.dataBits, settings.parity, settings.stopBits};
}

// The termios code of a speed; nothing for a speed the table lacks.
std::optional<speed_t> speedCode(long speed);

// `base` made raw with `format`; HUPCL (modem lines dropped at the last close) as asked.
// Nothing when the speed has no code.
std::optional<termios> rawSettings(termios base, const TtyFormat& format, bool hangUpOnClose);

bool sameSettings(const termios& a, const termios& b);

}  // namespace vorlix
