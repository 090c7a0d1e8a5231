/*
 * Holds both directions of a simulated line under mutex_: send queues symbols that receive hands
 * out, and transmit records bytes that the far end reads back. Calls that concern the UART change
 * the state first, release mutex_ and then tell the listener, so the listener can call back into
 * receive or modemStatus. The listener and the gone handler have mutexes of their own.
 */
#include "serial/pc/cables/InMemoryLine.h"

#include <utility>

#include "core/LineErrors.h"

namespace vorlix {

void InMemoryLine::send(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    if (!connected_ || gone_) return;
    // The cast keeps a negative char in range: '\xFF' is queued as 255.
    for (char c : bytes) toUart_.push_back(LineSymbol{static_cast<std::uint8_t>(c), 0});
  }
  tellListener();
}

void InMemoryLine::send(std::uint8_t byte, std::uint8_t errors) {
  {
    std::lock_guard lock(mutex_);
    if (!connected_ || gone_) return;
    toUart_.push_back(LineSymbol{byte, errors});
  }
  tellListener();
}

void InMemoryLine::send(const std::vector<LineSymbol>& symbols) {
  {
    std::lock_guard lock(mutex_);
    if (!connected_ || gone_) return;
    toUart_.insert(toUart_.end(), symbols.begin(), symbols.end());
  }
  tellListener();
}

// A second call does nothing until connect clears gone_, so the handler runs once for each loss.
void InMemoryLine::goAway() {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return;
    gone_ = true;
    toUart_.clear();
  }
  tellListener();
  std::lock_guard lock(goneMutex_);
  if (goneHandler_) goneHandler_();
}

// The record of transmitted bytes is kept, so it spans sessions.
void InMemoryLine::connect() {
  std::lock_guard lock(mutex_);
  connected_ = true;
  gone_ = false;
}

void InMemoryLine::disconnect() {
  std::lock_guard lock(mutex_);
  connected_ = false;
  toUart_.clear();
}

bool InMemoryLine::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool InMemoryLine::gone() const {
  std::lock_guard lock(mutex_);
  return gone_;
}

// goAway holds goneMutex_ while the handler runs, so this waits for a running call, and the
// handler must not call it.
void InMemoryLine::setGoneHandler(std::function<void()> handler) {
  std::lock_guard lock(goneMutex_);
  goneHandler_ = std::move(handler);
}

void InMemoryLine::sendBreak() {
  send(0, lineErrors::kBreak);
}

void InMemoryLine::setModemLines(std::uint8_t status) {
  {
    std::lock_guard lock(mutex_);
    modemLines_ = status;
  }
  tellListener();
}

void InMemoryLine::setAccepting(bool accepting) {
  {
    std::lock_guard lock(mutex_);
    accepting_ = accepting;
  }
  // Only a line that accepts again is news: the UART can then retry a byte that transmit refused.
  if (accepting) tellListener();
}

std::vector<std::uint8_t> InMemoryLine::transmitted() const {
  std::lock_guard lock(mutex_);
  return transmitted_;
}

std::vector<InMemoryLine::Clock::time_point> InMemoryLine::transmitTimes() const {
  std::lock_guard lock(mutex_);
  return transmitTimes_;
}

// The wait releases mutex_, so transmit can go on. The count runs from construction: with 3 bytes
// recorded, waiting for 2 returns true at once.
bool InMemoryLine::waitForTransmitted(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return transmittedChanged_.wait_for(lock, limit, [&] { return transmitted_.size() >= count; });
}

std::size_t InMemoryLine::waitingForUart() const {
  std::lock_guard lock(mutex_);
  return toUart_.size();
}

std::uint8_t InMemoryLine::modemControl() const {
  std::lock_guard lock(mutex_);
  return modemControl_;
}

std::uint16_t InMemoryLine::divisor() const {
  std::lock_guard lock(mutex_);
  return divisor_;
}

std::uint8_t InMemoryLine::lineControl() const {
  std::lock_guard lock(mutex_);
  return lineControl_;
}

void InMemoryLine::setListener(LineListener* listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = listener;
}

std::optional<LineSymbol> InMemoryLine::receive() {
  std::lock_guard lock(mutex_);
  if (toUart_.empty()) return std::nullopt;
  const LineSymbol symbol = toUart_.front();
  toUart_.pop_front();
  return symbol;
}

bool InMemoryLine::transmit(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  // Tested before accepting_, so an unplugged line swallows bytes and never refuses them.
  if (!connected_ || gone_) return true;  // lost on the way
  if (!accepting_) return false;
  transmitted_.push_back(byte);
  // Added under the same lock as the byte, so both vectors keep matching indexes.
  transmitTimes_.push_back(Clock::now());
  transmittedChanged_.notify_all();
  return true;
}

void InMemoryLine::setModemControl(std::uint8_t modemControl) {
  std::lock_guard lock(mutex_);
  modemControl_ = modemControl;
}

std::uint8_t InMemoryLine::modemStatus() {
  std::lock_guard lock(mutex_);
  return connected_ && !gone_ ? modemLines_ : 0;
}

// Only records the values for divisor() and lineControl(); traffic is not affected.
void InMemoryLine::setFormat(std::uint16_t divisor, std::uint8_t lineControl) {
  std::lock_guard lock(mutex_);
  divisor_ = divisor;
  lineControl_ = lineControl;
}

void InMemoryLine::tellListener() {
  std::lock_guard lock(listenerMutex_);
  if (listener_ != nullptr) listener_->lineChanged();
}

}  // namespace vorlix
