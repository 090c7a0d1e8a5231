#pragma once
// The background reader of one open tty: waits in poll(2) on the device and on its own wake-up
// signal, decodes the marked line errors, hands each byte to the sink in arrival order and,
// after each batch, runs the afterBatch hook. When the device goes away (end of file, EIO,
// hang-up) it tells the sink once, runs the afterBatch hook a last time and ends quietly. Asked to,
// it also watches for the device to take bytes again after a write found it full, and runs the
// whenWritable hook once it does. The destructor stops and joins it; it never blocks longer than
// the sink's and hooks' steps.
//
// Bytes the kernel holds have not reached the sink yet. While the sink is full the reader leaves
// them there, for as long as `holdWhileFull`, so that a reader that was itself late (and finds a
// backlog at once) does not overflow a buffer that the program is emptying. Only after that do
// further bytes count as arriving at a full sink.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "core/posix/EventFd.h"
#include "serial/PortDriver.h"
#include "serial/tty/MarkedInputDecoder.h"
#include "serial/tty/TtyDevice.h"

namespace vorlix {

class ReceptionThread {
 public:
  struct Hooks {
    std::function<void()> afterBatch;
    std::function<void()> whenWritable;
  };

  ReceptionThread(TtyDevice& device, ReceiveSink& sink, std::chrono::nanoseconds holdWhileFull,
                  Hooks hooks, bool parityEnabled);
  ~ReceptionThread();
  ReceptionThread(const ReceptionThread&) = delete;
  ReceptionThread& operator=(const ReceptionThread&) = delete;

  // Whether the frame has a parity bit: how a marked byte without a counted cause is reported.
  void setParityEnabled(bool enabled) { parityEnabled_.store(enabled); }
  // Runs whenWritable once, when the device can take a byte again.
  void watchWritable();

 private:
  void run();
  // False when the device has gone away.
  bool readBatch(std::size_t limit);
  // The most bytes to read now; 0 while the sink is full and may still make room.
  std::size_t readLimit();

  TtyDevice& device_;
  ReceiveSink& sink_;
  Hooks hooks_;
  EventFd wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> wantWritable_{false};
  std::atomic<bool> parityEnabled_;
  MarkedInputDecoder decoder_;
  bool counted_;
  ErrorCounts lastTotals_;
  std::chrono::nanoseconds holdWhileFull_;
  std::optional<std::chrono::steady_clock::time_point> fullSince_;
  std::thread thread_;
};

}  // namespace vorlix
