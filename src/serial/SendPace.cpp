#include "serial/SendPace.h"

#include <algorithm>

namespace vorlix {

namespace {

// The pace after an XOFF goes this far below the laptop's measured rate (per mille): the
// measure includes its idle moments and so is itself a little low already.
constexpr std::int64_t kBelowPerMille = 995;
// When the laptop was not the one that set the rate (the pace climbed to it from below, and
// the pauses took little of the time), the measure shows the pace more than the laptop: the
// pace then only backs off this far (per mille) from where the XOFF found it.
constexpr std::int64_t kBackOffPerMille = 970;
// The laptop set the rate of a window when the PC sent this much faster (per mille) while the
// line was free than the laptop absorbed over the whole window: its pauses took a good share.
constexpr std::int64_t kLaptopBoundPerMille = 1100;
// While no XOFF comes the time between bytes shrinks by 1/kClimbDivisor a byte, about 1% in
// 500 bytes, and twice that for every further kClimbDoubling bytes without an XOFF: near the
// laptop's rate an XOFF then comes from a small excess, and a pace left far below it (a
// laptop that took more after a while) is back within a few KB.
constexpr std::int64_t kClimbDivisor = 50'000;
constexpr std::int64_t kClimbDoubling = 1024;
constexpr std::int64_t kMostDoublings = 6;
// However slow the laptop seems, the pace stays within a 32nd of the line rate.
constexpr std::int64_t kSlowestFactor = 32;
// A pause longer than this many times the time the laptop needs to drain its buffer at the
// rate it showed is a hold. Draining takes at most kMostDrainedInPause bytes' time; BASIC's
// storing of a line falls into it at times, which the factor leaves room for.
constexpr std::int64_t kHoldFactor = 2;
// A window that shows fewer bytes absorbed than this measures nothing: the first XOFF of a far
// end that holds the line at once, or a window whose hold took nearly all of it.
constexpr std::int64_t kLeastAbsorbed = 16;
// The estimate is made over the newest windows that hold at least this many bytes together,
// so that no single short window sets it.
constexpr std::int64_t kEstimateBytes = 1024;

}  // namespace

SendPace::SendPace(Nanos lineByteTime, Nanos start)
    : lineByteTime_(std::max<std::int64_t>(lineByteTime.count(), 1)),
      byteTime_(lineByteTime_),
      nextAt_(start) {}

void SendPace::byteSent(Nanos at) {
  if (!firstByteAt_) firstByteAt_ = at;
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
  const std::optional<Measure> measure = closedWindow(at);
  if (measure) remember(measure->absorbed);
  lastXoff_ = at;
  lastXon_.reset();
  sentSinceXoff_ = 0;
  const std::optional<std::int64_t> measured = measuredByteTime();
  if (!measured) return;
  std::int64_t next = *measured * 1000 / kBelowPerMille;
  if (measure && !measure->laptopBound) {
    next = std::min(next, byteTime_ * 1000 / kBackOffPerMille);
  }
  byteTime_ = std::clamp(next, lineByteTime_, lineByteTime_ * kSlowestFactor);
}

void SendPace::xon(Nanos at) {
  lastXon_ = at;
  // The line was held: the next byte may go at once.
  nextAt_ = std::min(nextAt_, at);
}

std::optional<double> SendPace::absorbedRate() const {
  const std::optional<std::int64_t> measured = measuredByteTime();
  if (!measured) return std::nullopt;
  return 1e9 / static_cast<double>(*measured);
}

std::optional<SendPace::Measure> SendPace::closedWindow(Nanos at) const {
  // Whether the PC sent much faster while the line was free than the laptop absorbed.
  const auto laptopBound = [](Window absorbed, std::int64_t sent, std::int64_t free) {
    return sent * absorbed.nanos * 1000 > absorbed.bytes * free * kLaptopBoundPerMille;
  };
  if (!lastXoff_) {
    // The first XOFF: the buffer went from empty to its 41.
    if (!firstByteAt_) return std::nullopt;
    const Window first{sentSinceXoff_ - kQueuedAtXoff, (at - *firstByteAt_).count()};
    if (first.bytes < kLeastAbsorbed || first.nanos <= 0) return std::nullopt;
    return Measure{first, laptopBound(first, sentSinceXoff_, first.nanos)};
  }
  if (!lastXon_) return std::nullopt;
  const std::int64_t pause = (*lastXon_ - *lastXoff_).count();
  const std::int64_t active = (at - *lastXon_).count();
  if (active <= 0) return std::nullopt;
  const Window whole{sentSinceXoff_, pause + active};
  // After the XON the buffer rose from nearly empty to 41: the rate the laptop showed while
  // the PC was sending, and, with the rate measured before, the longest a pause may take.
  const Window sinceXon{sentSinceXoff_ - kRiseAfterXon, active};
  std::int64_t shortestByteTime = 0;
  if (sinceXon.bytes > 0) shortestByteTime = sinceXon.nanos / sinceXon.bytes;
  if (const std::optional<std::int64_t> measured = measuredByteTime()) {
    shortestByteTime = shortestByteTime == 0 ? *measured : std::min(shortestByteTime, *measured);
  }
  const bool held =
      shortestByteTime > 0 && pause > kHoldFactor * kMostDrainedInPause * shortestByteTime;
  if (!held) {
    if (whole.bytes <= 0 || whole.nanos <= 0) return std::nullopt;
    return Measure{whole, laptopBound(whole, sentSinceXoff_, active)};
  }
  if (sinceXon.bytes < kLeastAbsorbed) return std::nullopt;
  return Measure{sinceXon, laptopBound(sinceXon, sentSinceXoff_, active)};
}

void SendPace::remember(Window window) {
  windows_[windowCount_ % kWindowsKept] = window;
  ++windowCount_;
}

std::optional<std::int64_t> SendPace::measuredByteTime() const {
  if (windowCount_ == 0) return std::nullopt;
  std::int64_t bytes = 0;
  std::int64_t nanos = 0;
  const std::size_t kept = std::min(windowCount_, kWindowsKept);
  for (std::size_t i = 0; i < kept && bytes < kEstimateBytes; ++i) {
    const Window& w = windows_[(windowCount_ - 1 - i) % kWindowsKept];
    bytes += w.bytes;
    nanos += w.nanos;
  }
  return std::max<std::int64_t>(nanos / bytes, 1);
}

}  // namespace vorlix
