#pragma once
// The one writer of a send to a far end that holds the line with XOFF. The bytes go two at a
// moment, as a UART's shift and holding registers take them (four once the far end has kept
// up with the line rate for a while: SendPace::bytesAtOnce). Before each such moment it takes
// what the far end has sent and passes it through the XOFF/XON gate (the rest is dropped);
// while the gate is closed the next bytes wait, and the pace spaces them to what the far end
// absorbs. Time comes from the injected clock. A hold that lasts is told to a
// watcher, so that the user learns why nothing moves.
//
// Failures: what the link's reads report (57, 69) and its writes (24, 57); StopRequested when
// the send must end (a signal, the terminal's quit key).
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/Text.h"
#include "serial/FlowGate.h"
#include "serial/LinkClock.h"
#include "serial/SendPace.h"

namespace vorlix {

class SerialLink;

class FlowSender {
 public:
  using Nanos = LinkClock::Nanos;

  // A hold is told after it has lasted this long.
  static constexpr Nanos kLongHold = std::chrono::seconds(2);

  class HoldWatcher {
   public:
    virtual ~HoldWatcher() = default;
    // An XOFF has held the send for kLongHold; `sentBefore` bytes had gone when it came.
    virtual void holdLasting(std::int64_t sentBefore) = 0;
    // The XON of a hold that was told.
    virtual void holdEnded() = 0;
  };

  // The pace starts at the line rate of the link's settings, now.
  FlowSender(SerialLink& link, LinkClock& clock);

  void watchHolds(HoldWatcher* watcher) { watcher_ = watcher; }

  // Takes what the far end has sent, through the gate; never waits.
  void takeFarEnd();
  // Returns once the gate is open (at once when it is).
  void awaitOpenGate();
  // Writes every byte of `bytes` in order, each through the gate and at its moment.
  void send(const Text& bytes);

  bool held() const { return gate_.closed(); }
  std::int64_t bytesSent() const { return sent_; }
  std::int64_t pauses() const { return gate_.pauses(); }
  const SendPace& pace() const { return pace_; }

 private:
  // Returns once the next byte may go: the gate open and its moment come.
  void awaitTurn();
  void noteSent(Nanos at, int count);

  SerialLink& link_;
  LinkClock& clock_;
  FlowGate gate_;
  SendPace pace_;
  HoldWatcher* watcher_ = nullptr;
  std::int64_t sent_ = 0;
  Nanos heldSince_{};
  std::int64_t sentBeforeHold_ = 0;
  bool holdTold_ = false;
};

}  // namespace vorlix
