#pragma once
// One open Linux tty, claimed for this program: the one place where a serial device is opened,
// set up and closed, for both port drivers. Opening never waits for carrier and never makes the
// device the controlling terminal. While it is open no other program may use it: an exclusive
// flock (tio, picocom and friends take one too) and TIOCEXCL, which refuses later opens. A USB
// adapter is asked for low latency, so that what the far end sends (an XOFF above all) is not
// held back by the adapter's timer. Programs that take no flock (minicom) are honoured through
// their UUCP lock files, and kept out by one of this program's own (see UucpLock). Closing puts the
// serial flags, the exclusivity and the lock back as they were; callers flush the output first so
// that the close never waits on it.
//
// Failures, the same for both drivers: open 68 (no such device, or a device that is no tty),
// 75 (not permitted), 55 (another program holds it: a live UUCP lock file, its flock, TIOCEXCL),
// 57 (any other error);
// configure 57 (refused, read back different, a speed Linux lacks); setModemLines,
// modemStatus, writeByte 57 (the device went away). Devices without modem lines or error
// counters (a pseudo-terminal) are told apart from failures, not reported as them.
#include <cstdint>
#include <optional>
#include <string>

#include "serial/ports/SystemFolders.h"
#include "serial/tty/MarkedInputDecoder.h"
#include "serial/tty/TtyTermios.h"
#include "serial/tty/UucpLock.h"

namespace vorlix {

class TtyDevice {
 public:
  // `roots` says where the lock directories are.
  TtyDevice(const std::string& path, const SystemFolders& roots);
  ~TtyDevice();
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  int fd() const { return fd_; }
  // Raw mode with this frame and speed, marked line errors, one-byte reads.
  void configure(const TtyFormat& format, bool hangUpOnClose);
  void setHangUpOnClose(bool hangUp) noexcept;
  // DTR and RTS as asked. False when the device has no modem lines.
  bool setModemLines(bool dtr, bool rts);
  // Lowers RTS, and DTR unless it is kept; never fails.
  void lowerLines(bool keepDtr) noexcept;
  // The modem-status lines that are up (lines::k* bits, as in the PC's modem status register);
  // nothing when the device has none.
  std::optional<std::uint8_t> modemStatus();
  // The device's error totals; nothing when it keeps none.
  std::optional<ErrorCounts> errorTotals() const;
  // Throw away what the receiver or the transmitter holds; false when the device refused.
  bool flushInput() noexcept;
  bool flushOutput() noexcept;
  // Whether the last byte handed over has left; true where the device cannot tell.
  bool transmitterEmpty();
  // Hands one byte over; false when the device takes nothing now (full).
  bool writeByte(std::uint8_t byte);
  // Hands over as many of `count` bytes as the device takes now (0 when full).
  std::size_t writeBytes(const std::uint8_t* bytes, std::size_t count);

 private:
  enum class EmptyCheck { Unknown, LineStatus, OutputQueue, None };

  void claim();
  void askLowLatency() noexcept;
  void release() noexcept;
  bool isPseudoTerminal() const;

  UucpLock uucpLock_;  // taken before the device is opened, given back after it is closed
  int fd_ = -1;
  bool locked_ = false;
  bool exclusive_ = false;
  std::optional<int> savedSerialFlags_;  // put back on close when low latency was set
  EmptyCheck emptyCheck_ = EmptyCheck::Unknown;

  // Linux's majors of pseudo-terminal slaves.
  static constexpr unsigned int kPtySlaveFirstMajor = 136;
  static constexpr unsigned int kPtySlaveLastMajor = 143;
};

}  // namespace vorlix
