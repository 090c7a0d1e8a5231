#pragma once
// One open tty device, the raw system calls behind the Linux port driver. Opening never waits
// for carrier and never makes it the controlling terminal. The destructor releases the lock
// and closes; callers flush the output first so that the close never waits on it.
//
// Failures: open 75 (not permitted), 68 (no such device), 57 (any other); lockExclusive 55
// (another open holds the port); configure 57 (refused, or read back different); raiseLines,
// modemStatus, writeByte 57 (the device went away). Devices without modem lines (a
// pseudo-terminal) are told apart from failures, not reported as them.
#include <cstdint>
#include <optional>
#include <string>

#include "serial/LinkSettings.h"
#include "serial/posix/MarkDecoder.h"

namespace vorlix {

class TtyDevice {
 public:
  explicit TtyDevice(const std::string& path);
  ~TtyDevice();
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  int fd() const { return fd_; }
  void lockExclusive();
  // Raw mode, frame, speed, marked line errors, one-byte reads; hang-up on close unless the
  // link keeps DTR.
  void configure(const LinkSettings& settings);
  void setHangUpOnClose(bool hangUp) noexcept;
  // Raises DTR, raises or lowers RTS. False when the device has no modem lines.
  bool raiseLines(bool rtsRaised);
  void lowerLines(bool keepDtr) noexcept;
  // The modem-status lines that are up (lines::k* bits); nothing when the device has none.
  std::optional<std::uint8_t> modemStatus();
  // The device's error totals; nothing when it keeps none.
  std::optional<ErrorCounts> errorTotals() const;
  // Throws away what the receiver and the transmitter hold; false when the device refused.
  bool flushBoth() noexcept;
  bool flushOutput() noexcept;
  // Whether the last byte handed over has left; true where the device cannot tell.
  bool transmitterEmpty();
  // Hands one byte over; false when the device takes nothing now (full).
  bool writeByte(std::uint8_t byte);

 private:
  enum class EmptyCheck { Unknown, LineStatus, OutputQueue, None };

  int fd_;
  bool locked_ = false;
  bool isPseudoTerminal() const;

  // Linux's majors of pseudo-terminal slaves.
  static constexpr unsigned int kPtySlaveFirstMajor = 136;
  static constexpr unsigned int kPtySlaveLastMajor = 143;
  EmptyCheck emptyCheck_ = EmptyCheck::Unknown;
};

}  // namespace vorlix
