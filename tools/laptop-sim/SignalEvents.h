#pragma once
// The signals laptop-sim answers, delivered through a descriptor so that the loop reads them
// like any other input: SIGUSR1 (start a save, end a load at once), SIGUSR2 (end a load once
// everything the PC has written has arrived) and SIGTERM, SIGINT, SIGHUP (stop).
// They stay blocked from then on, so one that comes late cannot kill the process before its
// summary is out. Failures throw std::system_error.
#include <optional>

#include "laptop-sim/Descriptor.h"

namespace vorlix::laptopsim {

enum class SimSignal { Go, Finish, Stop };

class SignalEvents {
 public:
  SignalEvents();
  SignalEvents(const SignalEvents&) = delete;
  SignalEvents& operator=(const SignalEvents&) = delete;

  int descriptor() const { return fd_.get(); }
  // The next pending signal, if one is there.
  std::optional<SimSignal> take();

 private:
  Descriptor fd_;
};

}  // namespace vorlix::laptopsim
