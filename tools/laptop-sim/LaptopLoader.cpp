#include "laptop-sim/LaptopLoader.h"

#include <algorithm>
#include <utility>

#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {

LaptopLoader::LaptopLoader(LoaderSettings settings)
    : settings_(std::move(settings)),
      opened_(settings_.opensAfter == 0 && !settings_.opensWhenTold) {}

void LaptopLoader::feed(std::uint8_t byte, Nanos arrival) {
  drainUntil(arrival);
  if (ended_) return;
  ++counts_.received;
  if (!firstArrival_) firstArrival_ = arrival;
  noteActivity(arrival);
  if (lastHoldEnd_ && arrival >= *lastHoldEnd_) {
    ++counts_.arrivedAfterHold;
    counts_.afterHoldSpan = arrival - *lastHoldEnd_;
  }
  if (xoffOutstanding_) {
    ++afterXoff_;
    counts_.mostAfterXoff = std::max(counts_.mostAfterXoff, afterXoff_);
  }
  if (!opened_) ++counts_.beforeOpen;
  store(byte, arrival);
  if (!opened_ && counts_.received == settings_.opensAfter) open(arrival);
  if (const auto length = settings_.holds.after(counts_.received)) hold(arrival, *length);
}

void LaptopLoader::store(std::uint8_t byte, Nanos arrival) {
  if (!settings_.raw && (byte == kXon || byte == kXoff)) {
    if (opened_) ++counts_.flowIgnored;
    return;
  }
  if (queue_.size() >= kXoffLevel && !xoffOutstanding_) {
    xoffOutstanding_ = true;
    afterXoff_ = 0;
    signal(static_cast<char>(kXoff), arrival);
    ++counts_.xoffSent;
  }
  if (queue_.size() >= kBufferSize) {
    if (opened_) ++counts_.lost;
    return;
  }
  // An idle program takes a byte as soon as it arrives. (Behind a queued byte the program is
  // busy past `arrival` already: the takes up to then have happened.)
  freeAt_ = std::max(freeAt_, arrival);
  queue_.push_back(byte);
}

// Opening COM: empties the buffer but leaves the XOFF mark as it is: after an early XOFF no
// new one can come, and nothing left to take means no XON either.
void LaptopLoader::open(Nanos at) {
  opened_ = true;
  queue_.clear();
  freeAt_ = std::max(freeAt_, at);
}

void LaptopLoader::openNow(Nanos at) {
  drainUntil(at);
  if (!opened_ && !ended_) open(at);
}

void LaptopLoader::hold(Nanos from, Nanos length) {
  ++counts_.holds;
  const Nanos end = from + length;
  freeAt_ = std::max(freeAt_, end);
  if (!lastHoldEnd_ || end > *lastHoldEnd_) {
    lastHoldEnd_ = end;
    counts_.arrivedAfterHold = 0;
    counts_.afterHoldSpan = Nanos{};
  }
}

void LaptopLoader::drainUntil(Nanos now) {
  while (opened_ && !ended_ && !queue_.empty() && freeAt_ <= now) takeOne();
}

void LaptopLoader::finish() {
  while (opened_ && !ended_ && !queue_.empty()) takeOne();
}

std::optional<Nanos> LaptopLoader::nextTake() const {
  if (!opened_ || ended_ || queue_.empty()) return std::nullopt;
  return freeAt_;
}

std::string LaptopLoader::takeSignals() {
  std::string bytes;
  for (const TimedSignal& s : takeTimedSignals()) bytes.push_back(s.byte);
  return bytes;
}

std::vector<TimedSignal> LaptopLoader::takeTimedSignals() {
  return std::exchange(signals_, {});
}

std::string LaptopLoader::takeLoaded() {
  return std::exchange(loaded_, {});
}

void LaptopLoader::takeOne() {
  const std::uint8_t byte = queue_.front();
  queue_.pop_front();
  const Nanos at = freeAt_;
  const Nanos spent = timeFor(byte);
  freeAt_ += spent;
  ++counts_.taken;
  counts_.busy += spent;
  noteActivity(at);
  if (!settings_.raw && byte == kEndOfFile) {
    ended_ = true;
    queue_.clear();
    return;
  }
  const std::size_t before = loaded_.size();
  if (settings_.textLoad) {
    textFilter_.put(byte, loaded_);
  } else {
    loaded_.push_back(static_cast<char>(byte));
  }
  counts_.loaded += loaded_.size() - before;
  if (xoffOutstanding_ && queue_.size() < kXonLevel) {
    xoffOutstanding_ = false;
    signal(static_cast<char>(kXon), at);
    ++counts_.xonSent;
  }
}

Nanos LaptopLoader::timeFor(std::uint8_t byte) {
  ++lineBytes_;
  if (byte != '\r') return settings_.takeTime;
  const auto length = static_cast<long>(std::clamp(lineBytes_, kShortestLine, kLongestLine));
  lineBytes_ = 0;
  return settings_.takeTime + settings_.linePause + settings_.linePausePerByte * length;
}

void LaptopLoader::signal(char byte, Nanos at) {
  signals_.push_back({byte, at});
}

void LaptopLoader::noteActivity(Nanos at) {
  lastActivity_ = lastActivity_ ? std::max(*lastActivity_, at) : at;
}

}  // namespace vorlix::laptopsim
