/*
 * Hands out the file's bytes in units against model time. take() releases a unit once due_ has
 * come and moves due_ on, while fromPc() changes the flow state that take() and nextDue() obey.
 * With a lag, an XOFF leads to Stopping first, and take() itself enters Paused when lagLeft_ runs
 * out.
 */
#include "laptop-sim/LaptopSaver.h"

#include <algorithm>

#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {

LaptopSaver::LaptopSaver(std::string_view file, SaverSettings settings, Nanos start)
    : bytes_(file), settings_(settings), start_(start), due_(start), lastSend_(start) {
  if (settings_.burst == 0) settings_.burst = 1;
  if (settings_.endWithEof) bytes_.push_back(static_cast<char>(kEndOfFile));
}

void LaptopSaver::fromPc(std::uint8_t byte, Nanos now) {
  if (byte == kXoff) {
    ++xoffReceived_;
    // A repeated XOFF must not refill the lag, or sending would go on longer.
    if (flow_ != Flow::Running) return;
    lagLeft_ = settings_.lag;
    flow_ = lagLeft_ > 0 ? Flow::Stopping : Flow::Paused;
  } else if (byte == kXon) {
    ++xonReceived_;
    // A pause earns no catch-up: the next unit is due no sooner than the XON.
    if (flow_ == Flow::Paused) due_ = std::max(due_, now);
    flow_ = Flow::Running;
    lagLeft_ = 0;
  }
}

std::string_view LaptopSaver::take(Nanos now) {
  if (done() || flow_ == Flow::Paused || now < due_) return {};
  std::size_t count = std::min(settings_.burst, bytes_.size() - sent_);
  if (flow_ == Flow::Stopping) {
    count = std::min(count, lagLeft_);
    lagLeft_ -= count;
    if (lagLeft_ == 0) flow_ = Flow::Paused;
  }
  const Nanos unitTime = settings_.byteTime * static_cast<long>(settings_.burst);
  const Nanos catchUpFrom = now - unitTime * static_cast<long>(kCatchUpUnits);
  // With burst 1 and 1 ms a byte, a call 10 ms late sets due_ to now - 3 ms, so five units at most
  // go at that moment.
  due_ = std::max(due_, catchUpFrom) + settings_.byteTime * static_cast<long>(count);
  lastSend_ = now;
  const std::string_view unit(bytes_.data() + sent_, count);
  sent_ += count;
  return unit;
}

std::optional<Nanos> LaptopSaver::nextDue() const {
  if (done() || flow_ == Flow::Paused) return std::nullopt;
  return due_;
}

}  // namespace vorlix::laptopsim
