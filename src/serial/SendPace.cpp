#include "serial/SendPace.h"

#include <algorithm>

namespace vorlix {

namespace {

// The pace after an XOFF, as a share of the rate the laptop absorbed: 2% below leaves room
// for the laptop's own unevenness (a BASIC load stops at each line end to store the line)
// without a pause, and costs 2% of the laptop's rate at most.
constexpr std::int64_t kBelowPerMille = 995;
// While no XOFF comes the time between bytes shrinks by 1/kClimbDivisor a byte: about 1% in
// 1000 bytes, so a pace 2% below the laptop's rate reaches it again after some 2000 bytes
// (two seconds at a BASIC load's rate) and then fills the laptop's buffer slowly enough that
// the next XOFF comes from a small excess, not from a burst.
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
