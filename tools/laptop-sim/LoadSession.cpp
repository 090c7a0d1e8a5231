#include "laptop-sim/LoadSession.h"

#include <algorithm>
#include <utility>

#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {

LoadSession::LoadSession(LoadSettings settings)
    : settings_(settings), pacer_(settings.byteTime), loader_(settings.loader) {}

void LoadSession::lineRead(std::string_view bytes, Nanos readTime) {
  if (over()) return;
  for (char c : bytes) {
    Nanos at = pacer_.arrival(readTime);
    if (settings_.batches) at = settings_.batches->takesArrivalAt(at);
    line_.emplace_back(static_cast<std::uint8_t>(c), at);
    lastArrival_ = at;
  }
}

void LoadSession::advance(Nanos now) {
  if (over()) return;
  arriveUntil(now);
  loader_.drainUntil(takesDoneBy(now));
  delaySignals();
  if (loader_.ended()) {
    finishWith(LoadEnd::EndOfFile);
  } else if (const auto quietEnd = quietEndsAt(); quietEnd && now >= *quietEnd) {
    finishWith(LoadEnd::Quiet);
  } else if (finishOnceArrived_ && line_.empty()) {
    finishWith(LoadEnd::Finished);
  }
}

void LoadSession::open(Nanos now) {
  if (over()) return;
  arriveUntil(now);
  loader_.openNow(now);
}

void LoadSession::stop(Nanos now) {
  if (over()) return;
  arriveUntil(now);
  finishWith(LoadEnd::Stopped);
}

std::optional<Nanos> LoadSession::nextEvent() const {
  if (over()) return nextSignalDue();
  std::optional<Nanos> next = loader_.nextTake();
  // A take in a later batch happens when that batch runs.
  if (next && settings_.batches) next = settings_.batches->runs(*next);
  auto consider = [&next](Nanos at) { next = next ? std::min(*next, at) : at; };
  if (const auto due = nextSignalDue()) consider(*due);
  if (!line_.empty()) consider(line_.front().second);
  if (const auto quietEnd = quietEndsAt()) consider(*quietEnd);
  return next;
}

// A hold or a standing XOFF keeps the PC from sending: the line is not quiet then. The quiet
// counts from the latest of the last byte, the end of the last hold and the last XON's arrival
// at the PC.
std::optional<Nanos> LoadSession::quietEndsAt() const {
  if (!settings_.quiet || !lastArrival_ || loader_.xoffStanding()) return std::nullopt;
  Nanos from = *lastArrival_;
  if (const auto holdEnd = loader_.lastHoldEnd()) from = std::max(from, *holdEnd);
  if (lastXonAtPc_) from = std::max(from, *lastXonAtPc_);
  return from + *settings_.quiet;
}

std::string LoadSession::takeSignals(std::optional<Nanos> now) {
  delaySignals();
  std::string bytes;
  while (!onTheirWay_.empty() && (!now || onTheirWay_.front().at <= *now)) {
    bytes.push_back(onTheirWay_.front().byte);
    onTheirWay_.pop_front();
  }
  return bytes;
}

std::optional<Nanos> LoadSession::nextSignalDue() const {
  if (onTheirWay_.empty()) return std::nullopt;
  return onTheirWay_.front().at;
}

void LoadSession::delaySignals() {
  for (const TimedSignal& s : loader_.takeTimedSignals()) {
    Nanos due = reachesPc(s);
    // One line, one order: a late XON holds up what follows it.
    if (!onTheirWay_.empty()) due = std::max(due, onTheirWay_.back().at);
    onTheirWay_.push_back({s.byte, due});
    if (s.byte == static_cast<char>(kXon)) lastXonAtPc_ = onTheirWay_.back().at;
  }
}

Nanos LoadSession::takesDoneBy(Nanos now) const {
  if (!settings_.batches) return now;
  return settings_.batches->next(now) - Nanos{1};
}

Nanos LoadSession::reachesPc(const TimedSignal& signal) const {
  Nanos sent = settings_.batches ? settings_.batches->runs(signal.at) : signal.at;
  if (signal.byte == static_cast<char>(kXon)) sent += settings_.xonDelay;
  const Nanos delayed = sent + settings_.latency;
  if (!settings_.latencyTimer || *settings_.latencyTimer <= Nanos{}) return delayed;
  const Nanos tick = *settings_.latencyTimer;
  const Nanos sinceStart = std::max(Nanos{}, delayed - settings_.start);
  const auto ticks = (sinceStart.count() + tick.count() - 1) / tick.count();
  return settings_.start + tick * ticks;
}

void LoadSession::arriveUntil(Nanos now) {
  while (!line_.empty() && line_.front().second <= now && !loader_.ended()) {
    loader_.feed(line_.front().first, line_.front().second);
    line_.pop_front();
  }
}

void LoadSession::finishWith(LoadEnd end) {
  line_.clear();
  // Must come before finish(), so that signals already owed are kept while those from the final
  // takes are thrown away.
  delaySignals();
  loader_.finish();
  // What the program takes after the line went no longer paces the PC.
  loader_.takeSignals();
  // The final takes may still meet a 26 in the queue, which then outranks the reason passed in.
  end_ = loader_.ended() ? LoadEnd::EndOfFile : end;
}

}  // namespace vorlix::laptopsim
