#pragma once
// The PC's side of a load on virtual time, as plain as a sender gets: it sends the bytes one at
// a time, at a fixed pace or as fast as the line takes them, and before each byte it looks for
// the laptop's XOFF and XON and stops or goes on. It notes every XOFF and XON it sees with the
// bytes it had sent by then.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "laptop-sim/LoadSession.h"

namespace vorlix::laptopsim {

struct SeenSignal {
  Nanos at;
  char byte;
  std::size_t sent;  // bytes sent when it was seen
};

struct PlainSend {
  std::vector<SeenSignal> signals;
  std::size_t sent = 0;
  Nanos lastSend{};  // the first went at 0

  // Bytes a second over the whole send.
  double rate() const;
};

// Sends `bytes` into `session` from the model time 0, a byte every `every` (none: every line
// byte time, `session`'s), until the load is over and its last signal has come, or for
// `longest` at most.
PlainSend sendPlainly(LoadSession& session, std::string_view bytes, Nanos lineByte,
                      std::optional<Nanos> every, Nanos longest);

}  // namespace vorlix::laptopsim
