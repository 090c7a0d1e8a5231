#pragma once
// The PC driver's arrival notices as one eventfd a port, for the program's poll(2) waiter.
// Made with the driver: Failure 7 at PortDriverEvent when the system has no descriptor left.
#include <array>

#include "core/posix/EventFd.h"
#include "serial/pc/driver/ArrivalNotifier.h"

namespace vorlix {

class EventFdArrivals : public ArrivalNotifier {
 public:
  void notify(int portNumber) override;
  int descriptor(int portNumber) const override;
  void clear(int portNumber) override;

 private:
  const EventFd* eventOf(int portNumber) const;

  std::array<EventFd, 4> events_{
      EventFd(CallSite::PortDriverEvent), EventFd(CallSite::PortDriverEvent),
      EventFd(CallSite::PortDriverEvent), EventFd(CallSite::PortDriverEvent)};
};

}  // namespace vorlix
