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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    awaitTurn();
    link_.writeByte(byteAt(bytes, i));
    ++sent_;
    pace_.byteSent(clock_.now());
  }
}

void FlowSender::awaitTurn() {
  for (;;) {
    awaitOpenGate();
    const Nanos now = clock_.now();
    const Nanos due = pace_.nextByteAt();
    if (now >= due) {
      wentAhead_ = false;
      return;
    }
    if (!wentAhead_ && due - now <= pace_.byteTime()) {
      wentAhead_ = true;
      return;
    }
    clock_.sleepUntil(due);
  }
}

}  // namespace vorlix
