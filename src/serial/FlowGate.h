#pragma once
// The far end's XOFF and XON as a gate for a send: fed every byte the far end sends, it tells
// whether the next byte may go. An XOFF closes it, an XON opens it again; an XON without an
// XOFF, or an XOFF while closed, changes nothing; every other byte is Other, the far end's
// own text, which leaves the gate as it was. The gate is pure: no clock, no waiting, no link.
#include <cstdint>

namespace vorlix {

class FlowGate {
 public:
  enum class Change { None, Closed, Opened, Other };

  // One byte from the far end, in the order it arrived.
  Change take(std::uint8_t byte);

  bool closed() const { return closed_; }
  // How many times an XOFF closed the gate.
  std::int64_t pauses() const { return pauses_; }

 private:
  bool closed_ = false;
  std::int64_t pauses_ = 0;
};

}  // namespace vorlix
