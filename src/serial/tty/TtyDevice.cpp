#include "serial/tty/TtyDevice.h"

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
#include "serial/LinkSettings.h"

namespace vorlix {

namespace {

// The kernel's answer for an ioctl that a driver does not implement, seen by some callers.
constexpr int kNoIoctlCommand = 515;

bool notSupported(int error) {
  return error == ENOTTY || error == EINVAL || error == kNoIoctlCommand;
}

ErrorNumber openFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EISDIR:
      return ErrorNumber::DeviceUnavailable;
    case EACCES:
    case EPERM:
      return ErrorNumber::PathFileAccessError;
    case EBUSY:
      return ErrorNumber::FileAlreadyOpen;
    default:
      return ErrorNumber::DeviceIoError;
  }
}

}  // namespace

TtyDevice::TtyDevice(const std::string& path, const SystemFolders& roots)
    : uucpLock_(path, roots),
      fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) throw Failure(openFailure(errno));
  try {
    // A character device that is no terminal (/dev/null, say) is no serial port either.
    if (::isatty(fd_) == 0) throw Failure(ErrorNumber::DeviceUnavailable);
    claim();
  } catch (...) {
    release();
    throw;
  }
  askLowLatency();
}

TtyDevice::~TtyDevice() {
  release();
}

void TtyDevice::claim() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    throw Failure(errno == EWOULDBLOCK ? ErrorNumber::FileAlreadyOpen : ErrorNumber::DeviceIoError);
  }
  locked_ = true;
  // Refuses the opens of other programs that take no flock (minicom, a getty). Where the
  // device cannot do it the flock still stands.
  exclusive_ = ::ioctl(fd_, TIOCEXCL) == 0;
}

void TtyDevice::askLowLatency() noexcept {
  serial_struct serial{};
  // ENOTTY (a pseudo-terminal), EINVAL, EPERM or EIO: the device has no such setting.
  if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  const int before = serial.flags;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(fd_, TIOCSSERIAL, &serial) == 0) savedSerialFlags_ = before;
}

void TtyDevice::release() noexcept {
  if (fd_ < 0) return;
  if (savedSerialFlags_) {
    serial_struct serial{};
    if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
      serial.flags = *savedSerialFlags_;
      ::ioctl(fd_, TIOCSSERIAL, &serial);
    }
  }
  if (exclusive_) ::ioctl(fd_, TIOCNXCL);
  if (locked_) ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

void TtyDevice::configure(const TtyFormat& format, bool hangUpOnClose) {
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) throw Failure(ErrorNumber::DeviceIoError);
  const std::optional<termios> target = rawSettings(current, format, hangUpOnClose);
  if (!target) throw Failure(ErrorNumber::DeviceIoError);
  if (::tcsetattr(fd_, TCSANOW, &*target) != 0) throw Failure(ErrorNumber::DeviceIoError);
  termios taken{};
  if (::tcgetattr(fd_, &taken) != 0 || !sameSettings(*target, taken))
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

bool TtyDevice::setModemLines(bool dtr, bool rts) {
  int dtrBit = TIOCM_DTR;
  if (::ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &dtrBit) != 0) {
    if (notSupported(errno)) return false;
    throw Failure(ErrorNumber::DeviceIoError);
  }
  int rtsBit = TIOCM_RTS;
  if (::ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &rtsBit) != 0) {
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
  if (bits & TIOCM_RNG) up |= lines::kRi;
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

bool TtyDevice::flushInput() noexcept {
  return ::tcflush(fd_, TCIFLUSH) == 0;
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
  return writeBytes(&byte, 1) == 1;
}

std::size_t TtyDevice::writeBytes(const std::uint8_t* bytes, std::size_t count) {
  for (;;) {
    const ssize_t written = ::write(fd_, bytes, count);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    throw Failure(ErrorNumber::DeviceIoError);
  }
}

}  // namespace vorlix
