#include "serial/posix/TtyDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "core/Failure.h"

namespace vorlix {

namespace {

// The kernel's answer for an ioctl that a driver does not implement, seen by some callers.
constexpr int kNoIoctlCommand = 515;

bool notSupported(int error) {
  return error == ENOTTY || error == EINVAL || error == kNoIoctlCommand;
}

speed_t speedCode(long speed) {
  switch (speed) {
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      throw Failure(ErrorNumber::DeviceIoError);
  }
}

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

termios wanted(termios base, const LinkSettings& settings) {
  cfmakeraw(&base);
  base.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | ISTRIP);
  // Line errors come marked in the data (PARMRK) instead of being dropped or zeroed.
  base.c_iflag |= INPCK | PARMRK;
  base.c_cflag &=
      ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  base.c_cflag |= CLOCAL | CREAD | sizeFlag(settings.dataBits) | parityFlags(settings.parity);
  if (settings.stopBits == 2) base.c_cflag |= CSTOPB;
  if (!settings.keepDtr) base.c_cflag |= HUPCL;
  base.c_cc[VMIN] = 1;
  base.c_cc[VTIME] = 0;
  cfsetispeed(&base, speedCode(settings.speed));
  cfsetospeed(&base, speedCode(settings.speed));
  return base;
}

// tcsetattr succeeds when any part took, so every part that matters is compared.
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

int openDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == EACCES || errno == EPERM) throw Failure(ErrorNumber::PathFileAccessError);
  if (errno == ENOENT || errno == ENXIO || errno == ENODEV)
    throw Failure(ErrorNumber::DeviceUnavailable);
  throw Failure(ErrorNumber::DeviceIoError);
}

}  // namespace

TtyDevice::TtyDevice(const std::string& path) : fd_(openDevice(path)) {}

TtyDevice::~TtyDevice() {
  if (locked_) ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

void TtyDevice::lockExclusive() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    throw Failure(errno == EWOULDBLOCK ? ErrorNumber::FileAlreadyOpen : ErrorNumber::DeviceIoError);
  locked_ = true;
}

void TtyDevice::configure(const LinkSettings& settings) {
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) throw Failure(ErrorNumber::DeviceIoError);
  const termios target = wanted(current, settings);
  if (::tcsetattr(fd_, TCSANOW, &target) != 0) throw Failure(ErrorNumber::DeviceIoError);
  termios taken{};
  if (::tcgetattr(fd_, &taken) != 0 || !sameSettings(target, taken))
    throw Failure(ErrorNumber::DeviceIoError);
}

void TtyDevice::setHangUpOnClose(bool hangUp) noexcept {
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) return;
  if (hangUp) {
    current.c_cflag |= HUPCL;
  } else {
    current.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  }
  ::tcsetattr(fd_, TCSANOW, &current);
}

bool TtyDevice::raiseLines(bool rtsRaised) {
  int dtr = TIOCM_DTR;
  if (::ioctl(fd_, TIOCMBIS, &dtr) != 0) {
    if (notSupported(errno)) return false;
    throw Failure(ErrorNumber::DeviceIoError);
  }
  int rts = TIOCM_RTS;
  if (::ioctl(fd_, rtsRaised ? TIOCMBIS : TIOCMBIC, &rts) != 0) {
    if (notSupported(errno)) return false;
    throw Failure(ErrorNumber::DeviceIoError);
  }
  return true;
}

void TtyDevice::lowerLines(bool keepDtr) noexcept {
  int bits = keepDtr ? TIOCM_RTS : TIOCM_RTS | TIOCM_DTR;
  ::ioctl(fd_, TIOCMBIC, &bits);
}

std::optional<std::uint8_t> TtyDevice::modemStatus() {
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    if (notSupported(errno)) return std::nullopt;
    throw Failure(ErrorNumber::DeviceIoError);
  }
  std::uint8_t up = 0;
  if (bits & TIOCM_CTS) up |= lines::kCts;
  if (bits & TIOCM_DSR) up |= lines::kDsr;
  if (bits & TIOCM_CAR) up |= lines::kDcd;
  return up;
}

std::optional<ErrorCounts> TtyDevice::errorTotals() const {
  serial_icounter_struct counters{};
  if (::ioctl(fd_, TIOCGICOUNT, &counters) != 0) return std::nullopt;
  ErrorCounts totals;
  totals.overrun = static_cast<std::uint32_t>(counters.overrun) +
                   static_cast<std::uint32_t>(counters.buf_overrun);
  totals.parity = static_cast<std::uint32_t>(counters.parity);
  totals.framing = static_cast<std::uint32_t>(counters.frame);
  totals.breaks = static_cast<std::uint32_t>(counters.brk);
  return totals;
}

bool TtyDevice::flushBoth() noexcept {
  return ::tcflush(fd_, TCIOFLUSH) == 0;
}

bool TtyDevice::flushOutput() noexcept {
  return ::tcflush(fd_, TCOFLUSH) == 0;
}

bool TtyDevice::transmitterEmpty() {
  if (emptyCheck_ == EmptyCheck::Unknown && isPseudoTerminal()) {
    // A pseudo-terminal has no transmitter: its output queue holds what the far end has not
    // read yet, and waiting on that would tie every byte to the far end's reading.
    emptyCheck_ = EmptyCheck::None;
  }
  if (emptyCheck_ == EmptyCheck::Unknown || emptyCheck_ == EmptyCheck::LineStatus) {
    unsigned int status = 0;
    if (::ioctl(fd_, TIOCSERGETLSR, &status) == 0) {
      emptyCheck_ = EmptyCheck::LineStatus;
      return (status & TIOCSER_TEMT) != 0;
    }
    emptyCheck_ = EmptyCheck::OutputQueue;
  }
  if (emptyCheck_ == EmptyCheck::OutputQueue) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0) return queued == 0;
    emptyCheck_ = EmptyCheck::None;
  }
  return true;
}

bool TtyDevice::isPseudoTerminal() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned int deviceMajor = major(info.st_rdev);
  return deviceMajor >= kPtySlaveFirstMajor && deviceMajor <= kPtySlaveLastMajor;
}

bool TtyDevice::writeByte(std::uint8_t byte) {
  for (;;) {
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    throw Failure(ErrorNumber::DeviceIoError);
  }
}

}  // namespace vorlix
