#include "serial/SendPace.h"

#include <algorithm>

namespace vorlix {

namespace {

// The pace after an XOFF goes this far below the laptop's measured rate (per mille).
constexpr std::int64_t kBelowPerMille = 995;
// While no XOFF comes the time between bytes shrinks by 1/kClimbDivisor a byte, about 1% in
// 500 bytes, and twice that for every further kClimbDoubling bytes without an XOFF: near the
// laptop's rate an XOFF then comes from a small excess, and a pace left below it (a laptop
// that takes more after a while) is back within a few KB.
constexpr std::int64_t kClimbDivisor = 50'000;
constexpr std::int64_t kClimbDoubling = 1024;
constexpr std::int64_t kMostDoublings = 6;
// However slow the laptop seems, the pace stays within a 32nd of the line rate.
constexpr std::int64_t kSlowestFactor = 32;
// A stretch that shows fewer bytes taken than this measures nothing: the first XOFF of a far
// end that holds the line at once.
constexpr std::int64_t kLeastTaken = 16;
// The estimate is made over the newest measures that hold at least this many bytes together,
// so that no single short stretch sets it (BASIC takes its bytes in bursts of a line).
constexpr std::int64_t kEstimateBytes = 1024;
// A pause longer than this many times the time the laptop needs to drain its buffer (at most
// kMostDrainedInPause bytes) is a hold. BASIC's storing of a line falls into a pause at times,
// which the factor leaves room for.
constexpr std::int64_t kHoldFactor = 2;
constexpr std::int64_t kMostDrainedInPause = 62;
// BASIC takes its bytes in bursts (a line quickly, then a pause to store it), so at its XOFF
// its buffer stands at the top of a swing: on the mean it rose by less than the 39 or 41. The
// measure counts that much less rise; for an even drain like TEXT's it then reads a little high
// over a short stretch only.
constexpr std::int64_t kBurstAllowance = 9;
// After this many bytes at the line rate without an XOFF the far end keeps up with the line.
constexpr std::int64_t kFreeRunBytes = 4096;
// The stretch is marked every so many bytes at first; when the marks run out they thin out.
constexpr std::int64_t kFirstMarkEvery = 8;

}  // namespace

SendPace::SendPace(Nanos lineByteTime, Nanos start)
    : lineByteTime_(std::max<std::int64_t>(lineByteTime.count(), 1)),
      byteTime_(lineByteTime_),
      nextAt_(start) {
  marks_.reserve(kMostMarks);
}

void SendPace::byteSent(Nanos at) {
  if (!sending_ && spanCount_ == 0 && sentSinceXoff_ == 0)
    startStretch(at, kQueuedAtXoff - kBurstAllowance);
  if (sending_ && stretchSent_ % markEvery_ == 0) {
    if (marks_.size() == kMostMarks) {
      // Every other mark goes: the stretch stays covered, a little more coarsely.
      for (std::size_t i = 0; i < kMostMarks / 2; ++i) marks_[i] = marks_[2 * i];
      marks_.resize(kMostMarks / 2);
      markEvery_ *= 2;
    }
    if (stretchSent_ % markEvery_ == 0) marks_.push_back({stretchSent_, at.count()});
  }
  ++stretchSent_;
  ++sentSinceXoff_;
  // A byte sent a little after its moment was late by the timer, not held: the next one is
  // counted from the moment, so a run of bytes keeps the pace. After a real pause it starts
  // from now.
  const bool backToBack = (at - nextAt_).count() < byteTime_ / 2;
  nextAt_ = (backToBack ? nextAt_ : at) + Nanos(byteTime_);
  const std::int64_t doublings = std::min(sentSinceXoff_ / kClimbDoubling, kMostDoublings);
  byteTime_ = std::max(lineByteTime_, byteTime_ - (byteTime_ << doublings) / kClimbDivisor);
}

void SendPace::xoff(Nanos at) {
  beforeXoff_ = Undo{byteTime_, spanCount_, measuredBytes_};
  xoffAt_ = at;
  if (sending_) {
    if (const std::optional<Span> span = fastestSpan(at)) remember(*span);
  }
  sending_ = false;
  sentSinceXoff_ = 0;
  if (const std::optional<std::int64_t> measured = measuredByteTime()) {
    byteTime_ = std::clamp(*measured * 1000 / kBelowPerMille, lineByteTime_,
                           lineByteTime_ * kSlowestFactor);
  }
}

void SendPace::xon(Nanos at) {
  // A pause far longer than the laptop needs to drain its buffer at the pace just set was the
  // laptop's program busy elsewhere, not the pace running ahead of it: its XOFF came from the
  // hold, so what it measured (the pace itself) is dropped and the pace is as before it.
  if (beforeXoff_ && (at - xoffAt_).count() > kHoldFactor * kMostDrainedInPause * byteTime_) {
    byteTime_ = beforeXoff_->byteTime;
    spanCount_ = beforeXoff_->spanCount;
    measuredBytes_ = beforeXoff_->measuredBytes;
  }
  beforeXoff_.reset();
  startStretch(at, kRiseAfterXon - kBurstAllowance);
  // The line was held: the next byte may go at once.
  nextAt_ = std::min(nextAt_, at);
}

void SendPace::startStretch(Nanos at, std::int64_t rise) {
  sending_ = true;
  rise_ = rise;
  stretchSent_ = 0;
  markEvery_ = kFirstMarkEvery;
  marks_.clear();
  marks_.push_back({0, at.count()});
}

std::size_t SendPace::bytesAtOnce() const {
  const bool freeRunning = byteTime_ == lineByteTime_ && sentSinceXoff_ >= kFreeRunBytes;
  return freeRunning ? kMostAtOnce : 2;
}

std::optional<double> SendPace::absorbedRate() const {
  const std::optional<std::int64_t> measured = measuredByteTime();
  if (!measured) return std::nullopt;
  return 1e9 / static_cast<double>(*measured);
}

std::optional<SendPace::Span> SendPace::fastestSpan(Nanos at) const {
  // The buffer rose by rise_ over the stretch; over the span that filled it, from whichever
  // mark on, the laptop took what was sent less the rise. A span in which the laptop sat idle
  // shows less, so the fastest span is the one to believe.
  std::optional<Span> fastest;
  for (const Mark& mark : marks_) {
    const Span span{stretchSent_ - mark.sent - rise_, at.count() - mark.at};
    if (span.bytes < kLeastTaken || span.nanos <= 0) continue;
    if (!fastest || span.bytes * fastest->nanos > fastest->bytes * span.nanos) fastest = span;
  }
  return fastest;
}

void SendPace::remember(Span span) {
  measuredBytes_ += span.bytes;
  spans_[spanCount_ % kSpansKept] = span;
  ++spanCount_;
}

std::optional<std::int64_t> SendPace::measuredByteTime() const {
  if (spanCount_ == 0) return std::nullopt;
  std::int64_t bytes = 0;
  std::int64_t nanos = 0;
  const std::size_t kept = std::min(spanCount_, kSpansKept);
  for (std::size_t i = 0; i < kept && bytes < kEstimateBytes; ++i) {
    const Span& s = spans_[(spanCount_ - 1 - i) % kSpansKept];
    bytes += s.bytes;
    nanos += s.nanos;
  }
  return std::max<std::int64_t>(nanos / bytes, 1);
}

}  // namespace vorlix
