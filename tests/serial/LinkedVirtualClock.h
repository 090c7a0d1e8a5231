#pragma once
// A world's virtual clock for one link. After each wait the link itself is asked, without
// waiting, what the program's waits would say: StopRequested after a stop, 57 when the device
// has gone away and nothing waits.
#include <chrono>

#include "serial/LinkClock.h"
#include "serial/SerialLink.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport {

class LinkedVirtualClock : public LinkClock {
 public:
  LinkedVirtualClock(VirtualLinkClock& clock, SerialLink& link) : clock_(clock), link_(link) {}
  Nanos now() override { return clock_.now(); }
  void sleepUntil(Nanos at) override {
    clock_.sleepUntil(at);
    link_.sleepUntil(std::chrono::steady_clock::time_point{});
  }
  void awaitFarEnd(Nanos at) override {
    clock_.awaitFarEnd(at);
    link_.awaitArrival(std::chrono::steady_clock::time_point{});
  }

 private:
  VirtualLinkClock& clock_;
  SerialLink& link_;
};

}  // namespace vorlix::testsupport
