#pragma once
// Shared pieces of the PC driver tests: a recording receive sink, the link settings the program
// uses, and an emulated PC with in-memory far ends behind a recording hardware layer.
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "serial/LinkSettings.h"
#include "serial/PortDriver.h"
#include "serial/pc/EventFdArrivals.h"
#include "serial/pc/cables/InMemoryLine.h"
#include "serial/pc/driver/PcPortDriver.h"
#include "serial/pc/driver/RecordingPcHardware.h"
#include "serial/pc/machine/EmulatedPc.h"

namespace vorlix::testsupport {

using Received = std::vector<std::pair<int, int>>;  // byte, line errors

class RecordingSink : public ReceiveSink {
 public:
  void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) override {
    std::lock_guard lock(mutex_);
    received_.emplace_back(byte, lineErrors);
    changed_.notify_all();
  }
  void receptionEnded() override {}

  Received received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Received received_;
};

// "comN:<speed>,n,8,1,ds,rs,cs,cd": 8N1, RTS low, no lines required, no time-outs.
inline LinkSettings programSettings(int port, long speed = 9600) {
  LinkSettings settings;
  settings.portNumber = port;
  settings.speed = speed;
  settings.rtsRaised = false;
  settings.requiredLines = 0;
  settings.ctsTimeoutMs = 0;
  settings.dsrTimeoutMs = 0;
  settings.dcdTimeoutMs = 0;
  settings.handshakeTimeoutMs = 0;
  return settings;
}

inline Received plain(const std::string& bytes) {
  Received result;
  for (char c : bytes) result.emplace_back(static_cast<unsigned char>(c), 0);
  return result;
}

struct MachineOptions {
  std::array<bool, 4> present = {true, true, true, true};
  UartTiming timing;
  bool manualClock = false;
};

// An emulated PC with a far end on each present port, a recording layer and the driver on top.
struct PcRig {
  explicit PcRig(MachineOptions options = {}) {
    EmulatedPcSetup setup;
    for (std::size_t i = 0; i < 4; ++i) setup.ports[i] = options.present[i] ? &far[i] : nullptr;
    setup.timing = options.timing;
    setup.manualClock = options.manualClock;
    pc = std::make_unique<EmulatedPc>(setup);
    hardware = std::make_unique<RecordingPcHardware>(*pc, [this] { return pc->now(); });
    driver = std::make_unique<PcPortDriver>(*hardware, arrivals);
  }
  ~PcRig() {
    driver.reset();
    hardware.reset();
    pc.reset();
  }

  std::array<InMemoryLine, 4> far;
  std::unique_ptr<EmulatedPc> pc;
  EventFdArrivals arrivals;
  std::unique_ptr<RecordingPcHardware> hardware;
  std::unique_ptr<PcPortDriver> driver;
  std::array<RecordingSink, 4> sinks;
};

}  // namespace vorlix::testsupport
