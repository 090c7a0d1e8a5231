#include "serial/FlowSender.h"

#include <algorithm>
#include <array>

#include "core/Failure.h"
#include "serial/SerialLink.h"

namespace vorlix {

FlowSender::FlowSender(SerialLink& link, LinkClock& clock, std::optional<double> ceiling,
                       Nanos xoffLatency)
    : link_(link),
      clock_(clock),
      pace_(characterTime(link.settings()), clock.now(), ceiling, xoffLatency) {}

void FlowSender::traceTo(SendTrace* trace) {
  trace_ = trace;
  pace_.traceTo(trace);
  if (trace_ != nullptr) {
    trace_->pace(clock_.now(), sent_, 1e9 / static_cast<double>(pace_.byteTime().count()), "now");
  }
}

std::size_t FlowSender::takeFromFarEnd() {
  const Text bytes = link_.takeWaiting();
  if (bytes.empty()) return 0;
  const Nanos now = clock_.now();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (gate_.take(byteAt(bytes, i))) {
      case FlowGate::Change::Closed:
        if (trace_ != nullptr) trace_->xoff(now, sent_);
        pace_.xoff(now);
        heldSince_ = now;
        sentBeforeHold_ = sent_;
        break;
      case FlowGate::Change::Opened:
        if (trace_ != nullptr) trace_->xon(now, sent_);
        pace_.xon(now);
        if (holdTold_ && watcher_ != nullptr) watcher_->holdEnded();
        holdTold_ = false;
        veryLongHoldTold_ = false;
        break;
      case FlowGate::Change::Other:
        if (keep_) kept_ += bytes[i];
        break;
      case FlowGate::Change::None:
        break;
    }
  }
  return bytes.size();
}

void FlowSender::awaitOpenGate(const SendSites& sites) {
  atSite(sites.take, [&] { takeFromFarEnd(); });
  while (gate_.closed()) {
    Nanos tellAt = Nanos::max();
    if (watcher_ != nullptr && !holdTold_) tellAt = heldSince_ + kLongHold;
    if (watcher_ != nullptr && holdTold_ && !veryLongHoldTold_) {
      tellAt = heldSince_ + kVeryLongHold;
    }
    atSite(sites.hold, [&] { clock_.awaitFarEnd(tellAt); });
    if (tellAt != Nanos::max() && clock_.now() >= tellAt) {
      if (!holdTold_) {
        holdTold_ = true;
        watcher_->holdLasting(sentBeforeHold_);
      } else {
        veryLongHoldTold_ = true;
        watcher_->holdVeryLong(sentBeforeHold_);
      }
    }
    atSite(sites.hold, [&] { takeFromFarEnd(); });
  }
}

void FlowSender::send(const Text& bytes, const SendSites& sites) {
  if (bytes.empty()) awaitOpenGate(sites);
  for (std::size_t i = 0; i < bytes.size();) {
    awaitTurn(sites);
    // The bytes after this one go with it, ahead of their moments, as a UART's holding
    // register takes the next while the first is on the line: one wake-up and one write for
    // them all, and the far end's bytes were looked at just before.
    const std::size_t count =
        std::min({pace_.bytesAtOnce(), SendPace::kMostAtOnce, bytes.size() - i});
    std::array<std::uint8_t, SendPace::kMostAtOnce> batch{};
    for (std::size_t k = 0; k < count; ++k) batch[k] = byteAt(bytes, i + k);
    // They count from the moment they were handed over together: a driver that waits for its
    // transmitter byte by byte (the PC's UART) returns a few character times later, and
    // counting from then would leave the line idle for as long after each batch.
    const Nanos handedOver = clock_.now();
    inFlight_ = static_cast<std::int64_t>(count);
    atSite(sites.write, [&] { link_.writeAtOnce(batch.data(), count); });
    inFlight_ = 0;
    noteSent(handedOver, static_cast<int>(count));
    i += count;
  }
}

void FlowSender::noteSent(Nanos at, int count) {
  for (int k = 0; k < count; ++k) pace_.byteSent(at);
  sent_ += count;
}

void FlowSender::settle(const std::function<bool()>& over) {
  const Nanos deadline = clock_.now() + kLongestSettle;
  Nanos quietSince = clock_.now();
  for (;;) {
    // Taken even when nothing waits, so that a line error is told rather than waited on.
    if (takeFromFarEnd() > 0) quietSince = clock_.now();
    if (over && over()) return;
    const Nanos now = clock_.now();
    if (now >= deadline) return;
    const Nanos quietEnd = quietSince + kQuietAfterSend;
    if (!gate_.closed() && now >= quietEnd) return;
    Nanos until = gate_.closed() ? deadline : std::min(deadline, quietEnd);
    if (over) until = std::min(until, now + kLookAgain);
    clock_.awaitFarEnd(until);
  }
}

void FlowSender::awaitTurn(const SendSites& sites) {
  for (;;) {
    awaitOpenGate(sites);
    const Nanos due = pace_.nextByteAt();
    if (clock_.now() >= due) return;
    clock_.sleepUntil(due);
  }
}

}  // namespace vorlix
