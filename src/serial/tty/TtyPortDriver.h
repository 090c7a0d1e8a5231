#pragma once
// The Linux tty driver behind the serial link. Which device serves COM1 to COM4 is
// PortLocator's choice (VORLIX_COM1 .. VORLIX_COM4, read through the environment given at
// construction, then the built-in UARTs, then USB adapters). The port is opened and claimed
// through TtyDevice, set raw with the link's frame and speed, and read by a thread of its own.
// Sending paces itself like a UART with a holding register: a byte is handed over while the
// previous one is on the line, and the one after waits until that one has had its character
// time (and, where the device can tell, has left it), so bytes never pile up beyond what the
// far end sees.
//
// Failures: construction 7 at PortDriverEvent (no descriptor left); start as TtyDevice's open
// and configure give them (68, 75, 55, 57), 24 (a required line stayed down), 7 (no descriptors
// left); sendByte 24, 57 (the device went away or the port is not started). Waits in start and
// sendByte throw StopRequested after abortWaits(), from any thread, for every port and for good.
// stop never fails; it waits at most for the last byte handed over to leave.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/posix/EventFd.h"
#include "serial/PortDriver.h"
#include "serial/ports/PortLocator.h"

namespace vorlix {

class TtyPortDriver : public PortDriver {
 public:
  // The value of an environment variable, or null (std::getenv in the program).
  using Environment = PortLocator::Environment;

  explicit TtyPortDriver(Environment environment, SystemFolders roots = {});
  ~TtyPortDriver() override;
  TtyPortDriver(const TtyPortDriver&) = delete;
  TtyPortDriver& operator=(const TtyPortDriver&) = delete;

  // The device that serves a port; empty for none.
  std::string devicePath(int portNumber) const;

  // A character device, and for a built-in UART one that the kernel found; never opens it.
  bool hasPort(int portNumber) override;
  void start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) override;
  void sendByte(int portNumber, std::uint8_t byte) override;
  void sendBytes(int portNumber, const std::uint8_t* bytes, std::size_t count) override;
  void stop(int portNumber, bool keepDtr) override;
  int arrivalDescriptor(int portNumber) const override;
  void clearArrival(int portNumber) override;
  void abortWaits() override;
  // A USB adapter's latency timer and a UART on the board tell it (knownReadLatency).
  std::optional<std::chrono::nanoseconds> readLatency(int portNumber) const override;

 private:
  using Clock = std::chrono::steady_clock;
  struct OpenPort;

  OpenPort* openPort(int portNumber) const;
  void waitForLines(OpenPort& port);
  // Writes `count` bytes (one, or a few at one moment) once the line can take them.
  void handOver(int portNumber, const std::uint8_t* bytes, std::size_t count);
  void waitUntilSent(OpenPort& port);
  // Sleeps until `deadline`; StopRequested when the waits were aborted.
  void sleepUntil(Clock::time_point deadline) const;
  // Sleeps until `deadline` or an abort, whichever is first; false after an abort.
  bool pauseUntil(Clock::time_point deadline) const;
  void waitWritable(OpenPort& port) const;

  PortLocator locator_;
  EventFd abort_{CallSite::PortDriverEvent};
  std::atomic<bool> aborted_{false};
  std::array<std::unique_ptr<OpenPort>, 4> ports_;
};

}  // namespace vorlix
