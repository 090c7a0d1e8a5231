#pragma once
// The background reader of one open port: waits in poll(2) on the device and on its own stop
// signal, decodes the marked line errors, hands each byte to the sink in arrival order and,
// after each batch, signals the port's arrival descriptor. When the device goes away (end of
// file, EIO, hang-up) it tells the sink once and ends quietly. The destructor stops and joins
// it; it never blocks longer than the sink's own steps.
#include <thread>

#include "serial/PortDriver.h"
#include "serial/posix/EventFd.h"
#include "serial/posix/MarkDecoder.h"
#include "serial/posix/TtyDevice.h"

namespace vorlix {

class ReceptionThread {
 public:
  ReceptionThread(TtyDevice& device, ReceiveSink& sink, const EventFd& arrival);
  ~ReceptionThread();
  ReceptionThread(const ReceptionThread&) = delete;
  ReceptionThread& operator=(const ReceptionThread&) = delete;

 private:
  void run();
  // False when the device has gone away.
  bool readBatch();

  TtyDevice& device_;
  ReceiveSink& sink_;
  const EventFd& arrival_;
  EventFd stop_;
  MarkDecoder decoder_;
  bool counted_;
  ErrorCounts lastTotals_;
  std::thread thread_;
};

}  // namespace vorlix
