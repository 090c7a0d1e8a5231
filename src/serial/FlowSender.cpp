#include "serial/FlowSender.h"

#include <algorithm>
#include <array>

#include "serial/SerialLink.h"

namespace vorlix {

FlowSender::FlowSender(SerialLink& link, LinkClock& clock)
    : link_(link), clock_(clock), pace_(characterTime(link.settings()), clock.now()) {}

void FlowSender::takeFarEnd() {
  const Text bytes = link_.takeWaiting();
  if (bytes.empty()) return;
  const Nanos now = clock_.now();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (gate_.take(byteAt(bytes, i))) {
      case FlowGate::Change::Closed:
        pace_.xoff(now);
        heldSince_ = now;
        sentBeforeHold_ = sent_;
        break;
      case FlowGate::Change::Opened:
        pace_.xon(now);
        if (holdTold_ && watcher_ != nullptr) watcher_->holdEnded();
        holdTold_ = false;
        break;
      case FlowGate::Change::None:
        break;
    }
  }
}

void FlowSender::awaitOpenGate() {
  takeFarEnd();
  while (gate_.closed()) {
    const Nanos tellAt = heldSince_ + kLongHold;
    clock_.awaitFarEnd(holdTold_ || watcher_ == nullptr ? Nanos::max() : tellAt);
    if (!holdTold_ && watcher_ != nullptr && clock_.now() >= tellAt) {
      holdTold_ = true;
      watcher_->holdLasting(sentBeforeHold_);
    }
    takeFarEnd();
  }
}

void FlowSender::send(const Text& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    awaitTurn();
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
    link_.writeAtOnce(batch.data(), count);
    noteSent(handedOver, static_cast<int>(count));
    i += count;
  }
}

void FlowSender::noteSent(Nanos at, int count) {
  for (int k = 0; k < count; ++k) pace_.byteSent(at);
  sent_ += count;
}

void FlowSender::awaitTurn() {
  for (;;) {
    awaitOpenGate();
    const Nanos due = pace_.nextByteAt();
    if (clock_.now() >= due) return;
    clock_.sleepUntil(due);
  }
}

}  // namespace vorlix
