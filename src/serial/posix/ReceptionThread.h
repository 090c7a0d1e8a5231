#pragma once
// The background reader of one open port: waits in poll(2) on the device and on its own stop
// signal, decodes the marked line errors, hands each byte to the sink in arrival order and,
// after each batch, signals the port's arrival descriptor. When the device goes away (end of
// file, EIO, hang-up) it tells the sink once and ends quietly. The destructor stops and joins
// it; it never blocks longer than the sink's own steps.
//
// Bytes the kernel holds have not reached the link yet. While the link's buffer is full the
// reader leaves them there, for as long as a full buffer takes to arrive on the line, so that a
// reader that was itself late (and finds a backlog at once) does not overflow a buffer that the
// program is emptying. Only after that do further bytes count as arriving at a full buffer.
#include <chrono>
#include <optional>
#include <thread>

#include "serial/PortDriver.h"
#include "serial/posix/EventFd.h"
#include "serial/posix/MarkDecoder.h"
#include "serial/posix/TtyDevice.h"

namespace vorlix {

class ReceptionThread {
 public:
  ReceptionThread(TtyDevice& device, ReceiveSink& sink, const EventFd& arrival,
                  std::chrono::nanoseconds holdWhileFull);
  ~ReceptionThread();
  ReceptionThread(const ReceptionThread&) = delete;
  ReceptionThread& operator=(const ReceptionThread&) = delete;

 private:
  void run();
  // False when the device has gone away.
  bool readBatch(std::size_t limit);
  // The most bytes to read now; 0 while the sink is full and may still make room.
  std::size_t readLimit();

  TtyDevice& device_;
  ReceiveSink& sink_;
  const EventFd& arrival_;
  EventFd stop_;
  MarkDecoder decoder_;
  bool counted_;
  ErrorCounts lastTotals_;
  std::chrono::nanoseconds holdWhileFull_;
  std::optional<std::chrono::steady_clock::time_point> fullSince_;
  std::thread thread_;
};

}  // namespace vorlix
