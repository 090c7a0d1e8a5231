#pragma once
// The send's clock in the program: the steady clock, with waits that a stop request or the
// link's arrivals end (through the link's own waits).
#include "serial/LinkClock.h"

namespace vorlix {

class SerialLink;

class SteadyLinkClock : public LinkClock {
 public:
  explicit SteadyLinkClock(SerialLink& link) : link_(link) {}

  Nanos now() override;
  void sleepUntil(Nanos at) override;
  void awaitFarEnd(Nanos at) override;

 private:
  SerialLink& link_;
};

}  // namespace vorlix
