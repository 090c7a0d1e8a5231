#include "serial/SendPace.h"

#include <algorithm>

namespace vorlix {

namespace {

// Both figures were chosen against laptop-sim's BASIC-like load at 19200 bit/s with the XOFF
// 0 to 17 ms late (bench/run). The estimate below is itself a little low (the laptop's buffer
// starts the window empty, and an adapter's delay stretches the window), so the pace after an
// XOFF goes only 0.5% below it: 2% below gave 96% of the laptop's rate instead of 97 to 99%.
constexpr std::int64_t kBelowPerMille = 995;
// While no XOFF comes the time between bytes shrinks by 1/kClimbDivisor a byte, about 1% in
// 500 bytes (half a second of a BASIC load): the pace is back at the laptop's rate within a
// few seconds, and an XOFF then comes from a small excess, once in 2 to 5 KB. Twice as fast
// doubled the pauses, and each pause costs the laptop an adapter's delay of idling, so it was
// no faster behind 8 or 17 ms; 1% in 1000 bytes left the pace below the laptop for longer.
constexpr std::int64_t kClimbDivisor = 50'000;
// An XOFF with no measurable absorption (it came right after the XON): a quarter slower.
constexpr std::int64_t kSlowDownNumerator = 5;
constexpr std::int64_t kSlowDownDenominator = 4;
// However slow the laptop seems, the pace stays within a 32nd of the line rate.
constexpr std::int64_t kSlowestFactor = 32;

}  // namespace

SendPace::SendPace(Nanos lineByteTime, Nanos start)
    : lineByteTime_(std::max<std::int64_t>(lineByteTime.count(), 1)),
      byteTime_(lineByteTime_),
      nextAt_(start),
      windowStart_(start) {}

void SendPace::byteSent(Nanos at) {
  ++sentInWindow_;
  // A byte sent a little after its moment was late by the timer, not held: the next one is
  // counted from the moment, so a run of bytes keeps the pace. After a real pause it starts
  // from now.
  const bool backToBack = (at - nextAt_).count() < byteTime_ / 2;
  nextAt_ = (backToBack ? nextAt_ : at) + Nanos(byteTime_);
  byteTime_ = std::max(lineByteTime_, byteTime_ - byteTime_ / kClimbDivisor);
}

void SendPace::xoff(Nanos at) {
  const std::int64_t span = (at - windowStart_).count();
  const std::int64_t absorbed = sentInWindow_ - kFillBetweenXonAndXoff;
  std::int64_t next = 0;
  if (span > 0 && absorbed > 0) {
    // The laptop took `absorbed` bytes in `span`; the pace goes a little below that rate.
    next = span / absorbed * 1000 / kBelowPerMille;
  } else {
    next = byteTime_ * kSlowDownNumerator / kSlowDownDenominator;
  }
  byteTime_ = std::clamp(next, lineByteTime_, lineByteTime_ * kSlowestFactor);
  windowStart_ = at;
  sentInWindow_ = 0;
}

void SendPace::xon(Nanos at) {
  windowStart_ = at;
  sentInWindow_ = 0;
  // The line was held: the next byte may go at once.
  nextAt_ = std::min(nextAt_, at);
}

}  // namespace vorlix
