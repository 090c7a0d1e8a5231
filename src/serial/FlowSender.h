#pragma once
// The one writer of a send to a far end that holds the line with XOFF. The bytes go two at a
// moment, as a UART's shift and holding registers take them (four once the far end has kept
// up with the line rate for a while: SendPace::bytesAtOnce). Before each such moment it takes
// what the far end has sent and passes it through the XOFF/XON gate (the rest is dropped, or
// kept for the caller when asked: a far end that answers in text);
// while the gate is closed the next bytes wait, and the pace spaces them to what the far end
// absorbs. Time comes from the injected clock. A hold that lasts is told to a
// watcher, so that the user learns why nothing moves.
//
// Each step of a send reports its failure at the location its caller gives for it (SendSites):
// taking the far end's bytes, waiting out a hold, writing.
//
// Failures: what the link's reads report (57, 69) and its writes (24, 57); StopRequested when
// the send must end (a signal, the terminal's quit key).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "core/CallSite.h"
#include "core/Text.h"
#include "serial/FlowGate.h"
#include "serial/LinkClock.h"
#include "serial/SendPace.h"
#include "serial/SendTrace.h"

namespace vorlix {

class SerialLink;

// Where a send's failures show: the take of the far end's bytes before each write, the wait
// for XON while the far end holds the line (with its reads), and the write.
struct SendSites {
  CallSite take = CallSite::Unknown;
  CallSite hold = CallSite::Unknown;
  CallSite write = CallSite::Unknown;
};

class FlowSender {
 public:
  using Nanos = LinkClock::Nanos;

  // A hold is told after it has lasted this long, and again once it has lasted kVeryLongHold:
  // a laptop busy for a moment holds the line for a second or two, one that will never send
  // its XON (it missed the first bytes) for ever.
  static constexpr Nanos kLongHold = std::chrono::seconds(2);
  static constexpr Nanos kVeryLongHold = std::chrono::seconds(5);
  // After its last byte the far end may still hold the line: a laptop sends its last XON once
  // its buffer has emptied, which can be well after the end of the send, and a byte 17 left on
  // the line would begin the next receive's file. A late XOFF comes at most the adapter's
  // latency after the last byte (16 ms with an FTDI chip's default timer), so a quiet line for
  // this long means none is on its way...
  static constexpr Nanos kQuietAfterSend = std::chrono::milliseconds(150);
  // ...and however the far end behaves, the send is over after this long.
  static constexpr Nanos kLongestSettle = std::chrono::milliseconds(3000);
  // While something besides the far end may end the settle, it is looked at this often.
  static constexpr Nanos kLookAgain = std::chrono::milliseconds(20);

  class HoldWatcher {
   public:
    virtual ~HoldWatcher() = default;
    // An XOFF has held the send for kLongHold; `sentBefore` bytes had gone when it came.
    virtual void holdLasting(std::int64_t sentBefore) = 0;
    // The same hold has lasted kVeryLongHold.
    virtual void holdVeryLong(std::int64_t sentBefore) = 0;
    // The XON of a hold that was told.
    virtual void holdEnded() = 0;
  };

  // The pace starts now, for the link's settings; `ceiling` (bytes a second), when given, is
  // the pace's top; `xoffLatency` is how late the line may pass the laptop's XOFF on.
  FlowSender(SerialLink& link, LinkClock& clock, std::optional<double> ceiling = std::nullopt,
             Nanos xoffLatency = SendPace::kSlowestAdapter);

  void watchHolds(HoldWatcher* watcher) { watcher_ = watcher; }
  // Every XOFF, XON and change of pace from now on goes to `trace` too (none: to no one).
  void traceTo(SendTrace* trace);
  // From now on the far end's bytes that are not XOFF or XON are kept, for takeKept (a far end
  // that answers in text).
  void keepFarEndText() { keep_ = true; }
  // Takes what the far end has sent, through the gate, without waiting or sending.
  void takeFarEnd() { takeFromFarEnd(); }
  // The bytes kept since the last call, in the order they came.
  Text takeKept() { return std::exchange(kept_, Text()); }

  // Writes every byte of `bytes` in order, each through the gate and at its moment. No bytes
  // still go through the gate: the far end's bytes are taken and a hold waited out.
  void send(const Text& bytes, const SendSites& sites = {});
  // After the last byte: takes and drops the far end's bytes, honouring its XOFF and XON, until
  // no XOFF stands and the line has been quiet for kQuietAfterSend, or kLongestSettle at most;
  // `over`, when given, ends it as well (it is asked every kLookAgain). A failure of the line
  // leaves as a failure of the send's would.
  void settle(const std::function<bool()>& over = {});

  bool held() const { return gate_.closed(); }
  // The bytes handed to the link: those sent, and a batch whose write has not returned (a
  // write cut short by a failure may have put them on the line).
  std::int64_t bytesHanded() const { return sent_ + inFlight_; }
  std::int64_t pauses() const { return gate_.pauses(); }
  const SendPace& pace() const { return pace_; }

 private:
  // Takes what the far end has sent, through the gate, without waiting; how many there were.
  std::size_t takeFromFarEnd();
  // Returns once the gate is open (at once when it is).
  void awaitOpenGate(const SendSites& sites);
  // Returns once the next byte may go: the gate open and its moment come.
  void awaitTurn(const SendSites& sites);
  void noteSent(Nanos at, int count);

  SerialLink& link_;
  LinkClock& clock_;
  FlowGate gate_;
  SendPace pace_;
  HoldWatcher* watcher_ = nullptr;
  SendTrace* trace_ = nullptr;
  std::int64_t sent_ = 0;
  std::int64_t inFlight_ = 0;
  Nanos heldSince_{};
  std::int64_t sentBeforeHold_ = 0;
  bool holdTold_ = false;
  bool veryLongHoldTold_ = false;
  bool keep_ = false;
  Text kept_;
};

}  // namespace vorlix
