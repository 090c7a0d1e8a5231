#include "serial/SendPace.h"

#include <algorithm>

#include "serial/SendTrace.h"

namespace vorlix {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The laptop's buffer holds 64 bytes: after the 41 at its XOFF, 23 more fit.
constexpr std::int64_t kBufferSize = 64;
constexpr std::int64_t kSlackAfterXoff = kBufferSize - SendPace::kQueuedAtXoff;
// The round trip of an XON behind the slowest adapter, both ways. A pause is told from a hold
// by it whatever latency the line has: a laptop may answer late by itself.
constexpr std::int64_t kRoundTripNanos = 2 * SendPace::kSlowestAdapter.count();
// A probe goes this far above the cruise (1/kProbeDivisor). A pace above what the laptop takes
// costs it an idle round trip at every pause, and the cliff is steep (10% too fast costs about
// 9%): a probe small enough that the XOFF ending it comes after a fair stretch, large enough
// to find a faster laptop within a few probes.
constexpr double kTrialDivisor = 8;
// Deliveries closer than 1/64 are alike: finer than what a few bytes more or less in a window
// can tell.
constexpr double kFinestDivisor = 64;
// After each trial that met an XOFF the next goes half as far, down to 1/32 above the cruise,
// and trials go on at that step, one in kMostTrialGap bytes at most: a laptop that speeds up
// is still found, and each such trial costs one pause, about 1% of 4 KB behind the slowest
// adapter.
constexpr double kFinestTrial = 32;
// A trial is kept without an XOFF once what the laptop must have taken shows it takes a third
// of the trial's excess over the cruise (the buffer, empty at the trial's start, holds under 41
// without an XOFF). At the point where the excess alone fills 41 bytes it would show only
// that the laptop takes the cruise: a laptop a little faster than the cruise would then draw
// the kept trial's XOFF a few bytes later, and every one after it.
constexpr double kKeptShare = 3;
// A trial that meets its XOFF within this share of the bytes its excess needs to fill an empty
// buffer found the buffer most of the way full: the cruise, if kept without an XOFF, was above
// the laptop.
constexpr double kSoonShare = 4;
// A window from one XOFF to the next measures the delivery once it holds this many bytes: the
// bytes that still came after either XOFF (up to the 23 of slack) then change it by a little
// only.
constexpr std::int64_t kLeastWindow = 8 * kSlackAfterXoff;
// The first probe comes after a buffer's worth of bytes at the start pace; later ones wait
// twice as long after every probe that met an XOFF, up to this many bytes: a probe that meets
// the XOFF costs one pause, and one in 8 KB costs less than 1% behind the slowest adapter.
constexpr std::int64_t kFirstTrialGap = kBufferSize;
constexpr std::int64_t kTrialGapAfterXoff = 4 * kBufferSize;
constexpr std::int64_t kMostTrialGap = 4096;
// At the cruise, this many bytes without an XOFF show that the laptop takes all of it: what
// an eighth's excess needs to fill the 41 of an empty buffer.
constexpr std::int64_t kTakenAll = SendPace::kQueuedAtXoff * 9;
// However slow the laptop seems, the pace stays within a 32nd of the line rate.
constexpr double kSlowestFactor = 32;
// The best delivery seen, and the pace that achieved it, counts for this many bytes after it.
constexpr std::int64_t kBestKept = 4096;
// After this many bytes at the line rate without an XOFF the far end keeps up with the line.
constexpr std::int64_t kFreeRunBytes = 4096;
// The marks since the last XON are taken every so many bytes at first; when they run out they
// thin out.
constexpr std::int64_t kFirstMarkEvery = 8;

std::int64_t nanosPerByte(double rate) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(kNanosPerSecond / rate), 1);
}

}  // namespace

std::optional<double> SendPace::safeTop(Nanos xoffLatency) {
  // The bytes go two at a moment: the partner of the byte that drew the XOFF, and the pairs
  // sent while the XOFF is on its way (11 in 16 ms), are the 23 of slack.
  if (xoffLatency.count() <= 0) return std::nullopt;
  return static_cast<double>(kSlackAfterXoff - 1) * kNanosPerSecond /
         static_cast<double>(xoffLatency.count());
}

SendPace::SendPace(Nanos lineByteTime, Nanos start, std::optional<double> ceiling,
                   Nanos xoffLatency)
    : lineByteTime_(std::max<std::int64_t>(lineByteTime.count(), 1)),
      xoffLatency_(std::max<std::int64_t>(xoffLatency.count(), 0)),
      byteTime_(lineByteTime_),
      nextAt_(start),
      // The send starts at, and never goes above, the pace whose bytes fit the laptop's slack
      // behind the line's latency. A caller's ceiling may only lower it.
      startRate_(std::min(
          {lineRate(), safeTop(xoffLatency).value_or(lineRate()), ceiling.value_or(lineRate())})),
      cruise_(startRate_),
      trialGap_(kFirstTrialGap),
      trialDivisor_(kTrialDivisor) {
  byteTime_ = std::max(lineByteTime_, nanosPerByte(cruise_));
  marks_.reserve(kMostMarks);
  startMarks(start);
}

void SendPace::setRate(double rate, Nanos at, std::string_view reason) {
  const std::int64_t before = byteTime_;
  byteTime_ = std::max(lineByteTime_, nanosPerByte(std::max(rate, lineRate() / kSlowestFactor)));
  if (trace_ != nullptr && byteTime_ != before) trace_->pace(at, sent_, rateNow(), reason);
}

void SendPace::cruise(double rate, Nanos at, std::string_view reason) {
  cruise_ = std::clamp(rate, lineRate() / kSlowestFactor, startRate_);
  setRate(cruise_, at, reason);
}

void SendPace::startMarks(Nanos at) {
  marks_.clear();
  markEvery_ = kFirstMarkEvery;
  marksFrom_ = sent_;
  marks_.push_back({sent_, at.count()});
}

void SendPace::byteSent(Nanos at) {
  const std::int64_t sinceMarks = sent_ - marksFrom_;
  if (!gateClosed_ && sinceMarks % markEvery_ == 0 && sinceMarks > 0) {
    if (marks_.size() == kMostMarks) {
      // Every other mark goes: the stretch stays covered, a little more coarsely.
      for (std::size_t i = 0; i < kMostMarks / 2; ++i) marks_[i] = marks_[2 * i];
      marks_.resize(kMostMarks / 2);
      markEvery_ *= 2;
    }
    if (sinceMarks % markEvery_ == 0) marks_.push_back({sent_, at.count()});
  }
  ++sent_;
  // A byte sent a little after its moment was late by the timer, not held: the next one is
  // counted from the moment, so a run of bytes keeps the pace. After a real pause it starts
  // from now.
  const bool backToBack = (at - nextAt_).count() < byteTime_ / 2;
  nextAt_ = (backToBack ? nextAt_ : at) + Nanos(byteTime_);

  if (trial_) {
    ++trial_->sent;
    if (static_cast<double>(trial_->sent) >= trial_->keptAfter) {
      // Kept, but not the best: only the 41 the buffer may hold bound what it took, and a trial
      // kept just before its XOFF would stand as the best and hold the cruise above the laptop.
      const double before = cruise_;
      endTrial(true, trial_->pace, at, "taken without XOFF", false);
      keptUnmeasuredFrom_ = before;
    }
    return;
  }
  ++cruiseSent_;
  if (cruiseSent_ == kTakenAll) {
    cruiseDelivery_ = cruise_;
    const std::optional<Best> best = deliveries_.best();
    if (best && best->pace > cruise_ && best->rate > cruise_ * (1 + 1 / kFinestDivisor))
      cruise(best->pace, at, "delivered most at that pace");
  }
  if (cruise_ < startRate_ && cruiseSent_ >= trialGap_) {
    double pace = std::min(cruise_ * (1 + 1 / trialDivisor_), startRate_);
    // The laptop took less than a recent trial that met an XOFF: halfway to it at most.
    if (metXoff_ && sent_ - metXoff_->sent <= kBestKept && metXoff_->pace > cruise_)
      pace = std::min(pace, (cruise_ + metXoff_->pace) / 2);
    if (pace > cruise_ * (1 + 1 / kFinestDivisor)) startTrial(pace, at, "try above");
  }
}

void SendPace::startTrial(double pace, Nanos at, std::string_view reason) {
  // Kept once the laptop has taken a third of the trial's excess over the cruise without an
  // XOFF, and the XOFF that would have drawn could have come back across the line: the cruise
  // goes there. Should the laptop take less, the next XOFF measures it. The cruise stays as it
  // is while the trial lasts.
  const double excess = pace - cruise_;
  const double onItsWay =
      pace * static_cast<double>(xoffLatency_) / kNanosPerSecond + static_cast<double>(kMostAtOnce);
  const double proof = static_cast<double>(kQueuedAtXoff) * pace / (excess * (1 - 1 / kKeptShare));
  trial_ = Trial{pace, 0, at.count(), proof + onItsWay};
  setRate(pace, at, reason);
}

void SendPace::endTrial(bool kept, std::optional<double> delivery, Nanos at,
                        std::string_view reason, bool measured) {
  const double pace = trial_->pace;
  const bool above = pace > cruise_;
  trial_.reset();
  cruiseSent_ = 0;
  if (kept) {
    cruiseDelivery_ = delivery;
    if (delivery && measured) noteDelivery(*delivery, pace, at);
    trialGap_ = above ? 0 : kFirstTrialGap;
    trialDivisor_ = std::max(trialDivisor_ / 2, kTrialDivisor);
    cruise(pace, at, reason);
  } else {
    metXoff_ = Failed{pace, sent_};
    // The next trial waits longer and goes less far: the laptop's rate lies below this one.
    trialGap_ = std::min(std::max(2 * trialGap_, kTrialGapAfterXoff), kMostTrialGap);
    trialDivisor_ = std::min(trialDivisor_ * 2, kFinestTrial);
    cruise(cruise_, at, reason);
  }
}

void SendPace::RecentDeliveries::note(const Best& delivery, std::int64_t keptFor) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (delivery.sent - kept_[i].sent <= keptFor) kept_[kept++] = kept_[i];
  }
  if (kept == kMost) {
    std::copy(kept_.begin() + 1, kept_.end(), kept_.begin());
    --kept;
  }
  kept_[kept++] = delivery;
  count_ = kept;
}

std::optional<SendPace::Best> SendPace::RecentDeliveries::best() const {
  if (count_ == 0) return std::nullopt;
  const auto end = kept_.begin() + static_cast<std::ptrdiff_t>(count_);
  return *std::max_element(kept_.begin(), end,
                           [](const Best& a, const Best& b) { return a.rate < b.rate; });
}

void SendPace::noteDelivery(double rate, double pace, Nanos at) {
  deliveries_.note(Best{rate, pace, sent_}, kBestKept);
  (void)at;
}

double SendPace::Window::delivery() const {
  return static_cast<double>(bytes) * kNanosPerSecond / static_cast<double>(nanos);
}

std::optional<double> SendPace::Window::taken(std::int64_t latency) const {
  // A window hardly longer than the XON's round trip tells nothing this way.
  if (nanos <= 2 * latency) return std::nullopt;
  return static_cast<double>(bytes) * kNanosPerSecond / static_cast<double>(nanos - latency);
}

std::optional<SendPace::Window> SendPace::closeWindow(Nanos at) {
  if (window_ && windowByteTime_ == byteTime_) {
    const std::int64_t bytes = sent_ - window_->sent;
    if (bytes < kLeastWindow || at.count() <= window_->at) return std::nullopt;
    const Window closed{bytes, at.count() - window_->at};
    window_ = Mark{sent_, at.count()};
    return closed;
  }
  window_ = Mark{sent_, at.count()};
  windowByteTime_ = byteTime_;
  return std::nullopt;
}

void SendPace::xoff(Nanos at) {
  gateClosed_ = true;
  beforeXoff_ = Before{
      cruise_,       cruiseDelivery_, trial_,          deliveries_, cruiseSent_,         trialGap_,
      trialDivisor_, window_,         windowByteTime_, metXoff_,    keptUnmeasuredFrom_, xoffSeen_};
  xoffAt_ = at;
  const bool first = !xoffSeen_;
  xoffSeen_ = true;
  const std::optional<double> taken = lowerBound(at);
  const std::optional<Window> window = closeWindow(at);
  const std::optional<double> delivery =
      window ? std::optional<double>(window->delivery()) : std::nullopt;
  // The window since the last XOFF at whatever paces it ran: what a trial that began in it
  // brought.
  std::optional<double> sinceLastXoff;
  if (lastXoff_ && sent_ - lastXoff_->sent >= kLeastWindow && at.count() > lastXoff_->at) {
    sinceLastXoff = static_cast<double>(sent_ - lastXoff_->sent) * kNanosPerSecond /
                    static_cast<double>(at.count() - lastXoff_->at);
  }
  lastXoff_ = Mark{sent_, at.count()};
  cruiseSent_ = 0;
  if (!trial_) {
    if (window) {
      // Measured at the cruise: whatever was kept without a measure stands or falls by it.
      keptUnmeasuredFrom_.reset();
      cruiseDelivery_ = delivery;
      noteDelivery(*delivery, rateNow(), at);
      const std::optional<Best> best = deliveries_.best();
      // Pauses cost the cruise: a pace the laptop takes without them delivers all of itself,
      // at least as much with fewer pauses. What it takes is the window's bytes over the
      // window less the XON's way back, in which it had nothing to take.
      const double fed =
          std::max({*delivery, window->taken(xoffLatency_).value_or(0.0), taken.value_or(0.0)});
      if (fed < cruise_ * (1 - 1 / kFinestDivisor) &&
          !(best && best->pace >= cruise_ && best->rate > fed * (1 + 1 / kFinestDivisor))) {
        cruise(fed, at, "pauses cost: what the laptop took");
        // What the slower pace is to deliver: a trial above it must beat that, not what the
        // faster one delivered with its pauses.
        cruiseDelivery_ = cruise_;
        // The laptop changed, or the measure ran low: trials go as far as at the start again,
        // or the cruise could stay below the laptop for good.
        trialDivisor_ = kTrialDivisor;
      } else if (best && best->pace > cruise_ &&
                 best->rate > *delivery * (1 + 1 / kFinestDivisor)) {
        cruise(best->pace, at, "delivered most at that pace");
      }
    } else if (taken && *taken > cruise_) {
      // The laptop took more than the cruise while it was fed: cruise there.
      cruise(*taken, at, "took more when fed");
    } else if (first && taken && *taken < cruise_ * (1 - 1 / kTrialDivisor)) {
      // The start pace was the top, not a measure: the laptop's first XOFF came after a stretch
      // long enough to tell it took far less.
      cruise(*taken, at, "first XOFF: what the laptop took");
      cruiseDelivery_ = cruise_;
    }
    return;
  }
  // A trial ends at its first XOFF: above what the laptop takes, every pause costs an idle
  // round trip. What the laptop took meanwhile may still raise the cruise.
  const double pace = trial_->pace;
  // The window this XOFF ends, the trial's stretch in it, delivered more than the cruise
  // does: the laptop's pauses cost less than the trial gains.
  if (sinceLastXoff &&
      *sinceLastXoff > cruiseDelivery_.value_or(cruise_) * (1 + 1 / kFinestDivisor)) {
    // Not the best at the trial's pace: part of the window ran at the cruise.
    endTrial(true, sinceLastXoff, at, "delivered more", false);
    return;
  }
  std::optional<double> best = taken;
  const std::int64_t nanos = at.count() - xoffLatency_ - trial_->from;
  const double onItsWay = pace * static_cast<double>(xoffLatency_) / kNanosPerSecond;
  if (static_cast<double>(trial_->sent - kQueuedAtXoff) > onItsWay && nanos > 0) {
    const double duringTrial = (static_cast<double>(trial_->sent - kQueuedAtXoff) - onItsWay) *
                               kNanosPerSecond / static_cast<double>(nanos);
    best = std::max(best.value_or(0.0), duringTrial);
  }
  const bool soon = static_cast<double>(trial_->sent) * kSoonShare <
                    static_cast<double>(kQueuedAtXoff) * pace / (pace - cruise_);
  endTrial(false, std::nullopt, at, "met XOFF");
  if (keptUnmeasuredFrom_ && soon) {
    // The cruise, kept without an XOFF, filled the buffer by itself: it was above the laptop,
    // by more than a trial can tell or less. Back by the finest trial, to the pace before it, or
    // to what the laptop took, whichever is highest.
    cruise(std::min(std::max({*keptUnmeasuredFrom_, best.value_or(0.0),
                              cruise_ * (1 - 1 / kFinestTrial)}),
                    cruise_),
           at, "kept above the laptop");
    cruiseDelivery_ = cruise_;
    keptUnmeasuredFrom_.reset();
    return;
  }
  if (best && *best > cruise_) cruise(std::min(*best, pace), at, "took more when fed");
}

void SendPace::xon(Nanos at) {
  gateClosed_ = false;
  // A pause longer than the laptop needs to empty its buffer and answer across the slowest
  // adapter's round trip was the laptop's program busy elsewhere, not the pace running ahead
  // of it: its XOFF changed nothing, and the window it is in measures nothing.
  const double rate = std::min(cruiseDelivery_.value_or(cruise_), cruise_);
  const double emptying = static_cast<double>(kBufferSize) * kNanosPerSecond / rate;
  if (beforeXoff_ && static_cast<double>((at - xoffAt_).count()) >
                         emptying + static_cast<double>(kRoundTripNanos)) {
    cruise_ = beforeXoff_->cruise;
    cruiseDelivery_ = beforeXoff_->cruiseDelivery;
    trial_ = beforeXoff_->trial;
    deliveries_ = beforeXoff_->deliveries;
    cruiseSent_ = beforeXoff_->cruiseSent;
    trialGap_ = beforeXoff_->trialGap;
    trialDivisor_ = beforeXoff_->trialDivisor;
    metXoff_ = beforeXoff_->metXoff;
    keptUnmeasuredFrom_ = beforeXoff_->keptUnmeasuredFrom;
    xoffSeen_ = beforeXoff_->xoffSeen;
    window_.reset();
    lastXoff_.reset();
    setRate(trial_ ? trial_->pace : cruise_, at, "hold: as before it");
  }
  beforeXoff_.reset();
  startMarks(at);
  // The line was held: the next byte may go at once.
  nextAt_ = std::min(nextAt_, at);
}

std::optional<double> SendPace::lowerBound(Nanos at) const {
  // At each mark the buffer held nothing or more, at the XOFF 41: the laptop took at least what
  // was sent since, less 41. The bytes that went while the XOFF was on its way (the pace over
  // the latency) had not reached it when it sent the XOFF: they and the latency are left out.
  const double onItsWay = rateNow() * static_cast<double>(xoffLatency_) / kNanosPerSecond;
  std::optional<double> best;
  for (const Mark& mark : marks_) {
    const std::int64_t nanos = at.count() - xoffLatency_ - mark.at;
    if (sent_ - mark.sent < kLeastWindow || nanos <= 0) break;
    const double rate = (static_cast<double>(sent_ - mark.sent - kQueuedAtXoff) - onItsWay) *
                        kNanosPerSecond / static_cast<double>(nanos);
    if (!best || rate > *best) best = rate;
  }
  return best;
}

std::size_t SendPace::bytesAtOnce() const {
  const bool freeRunning = byteTime_ == lineByteTime_ && cruiseSent_ >= kFreeRunBytes;
  return freeRunning ? kMostAtOnce : 2;
}

}  // namespace vorlix
