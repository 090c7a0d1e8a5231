#include "serial/tty/TtyTermios.h"

#include <array>
#include <utility>

namespace vorlix {

namespace {

constexpr std::array<std::pair<long, speed_t>, 17> kSpeeds = {{{50, B50},
                                                               {75, B75},
                                                               {110, B110},
                                                               {134, B134},
                                                               {150, B150},
                                                               {200, B200},
                                                               {300, B300},
                                                               {600, B600},
                                                               {1200, B1200},
                                                               {1800, B1800},
                                                               {2400, B2400},
                                                               {4800, B4800},
                                                               {9600, B9600},
                                                               {19200, B19200},
                                                               {38400, B38400},
                                                               {57600, B57600},
                                                               {115200, B115200}}};

tcflag_t sizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t parityFlags(Parity parity) {
  switch (parity) {
    case Parity::Even:
      return PARENB;
    case Parity::Odd:
      return PARENB | PARODD;
    case Parity::Mark:
      return PARENB | PARODD | CMSPAR;
    case Parity::Space:
      return PARENB | CMSPAR;
    case Parity::None:
      break;
  }
  return 0;
}

}  // namespace

std::optional<speed_t> speedCode(long speed) {
  for (const auto& [bitsPerSecond, code] : kSpeeds) {
    if (bitsPerSecond == speed) return code;
  }
  return std::nullopt;
}

std::optional<termios> rawSettings(termios base, const TtyFormat& format, bool hangUpOnClose) {
  const std::optional<speed_t> speed = speedCode(format.speed);
  if (!speed) return std::nullopt;
  cfmakeraw(&base);
  base.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | ISTRIP);
  base.c_iflag |= INPCK | PARMRK;
  base.c_cflag &=
      ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  base.c_cflag |= CLOCAL | CREAD | sizeFlag(format.dataBits) | parityFlags(format.parity);
  if (format.stopBits == 2) base.c_cflag |= CSTOPB;
  if (hangUpOnClose) base.c_cflag |= HUPCL;
  base.c_cc[VMIN] = 1;
  base.c_cc[VTIME] = 0;
  cfsetispeed(&base, *speed);
  cfsetospeed(&base, *speed);
  return base;
}

bool sameSettings(const termios& a, const termios& b) {
  constexpr tcflag_t input = IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | ISTRIP | INPCK |
                             PARMRK | ICRNL | INLCR | IGNCR;
  constexpr tcflag_t control =
      CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL | CLOCAL | CREAD;
  constexpr tcflag_t local = ICANON | ECHO | ISIG | IEXTEN;
  return (a.c_iflag & input) == (b.c_iflag & input) &&
         (a.c_cflag & control) == (b.c_cflag & control) &&
         (a.c_lflag & local) == (b.c_lflag & local) && (a.c_oflag & OPOST) == (b.c_oflag & OPOST) &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace vorlix
