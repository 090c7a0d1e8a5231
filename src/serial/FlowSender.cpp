#include "serial/FlowSender.h"

#include <algorithm>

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
    // The bytes after this one go with it, ahead of their moments, as a UART's holding
    // register takes the next while the first is on the line: one wake-up and one write for
    // them all, and the far end's bytes were looked at just before.
    const std::size_t count = std::min<std::size_t>(pace_.bytesAtOnce(), bytes.size() - i);
    std::uint8_t batch[SendPace::kMostAtOnce];
    for (std::size_t k = 0; k < count; ++k) batch[k] = byteAt(bytes, i + k);
    link_.writeAtOnce(batch, count);
    noteSent(static_cast<int>(count));
    i += count;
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
