#include "serial/FlowSender.h"

#include "serial/SerialLink.h"

namespace vorlix {

FlowSender::FlowSender(SerialLink& link, SendClock& clock)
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
    // The byte after this one goes with it, one interval ahead of its moment, as a UART's
    // holding register takes it while the first is on the line: one wake-up and one write for
    // two bytes, and the far end's bytes were looked at just before both.
    if (i + 1 < bytes.size()) {
      link_.writePair(byteAt(bytes, i), byteAt(bytes, i + 1));
      noteSent(2);
      i += 2;
    } else {
      link_.writeByte(byteAt(bytes, i));
      noteSent(1);
      i += 1;
    }
  }
}

void FlowSender::noteSent(int count) {
  const Nanos now = clock_.now();
  for (int k = 0; k < count; ++k) pace_.byteSent(now);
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
