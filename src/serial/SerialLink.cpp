#include "serial/SerialLink.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/LinkSpec.h"

namespace vorlix {

namespace {

// A stop request ends a sleep of the pace within this long.
constexpr auto kLongestPaceSleep = std::chrono::milliseconds(20);

bool portInUse(const ChannelList& channels, int port) {
  for (Channel* channel : channels.all()) {
    auto* link = dynamic_cast<SerialLink*>(channel);
    if (link != nullptr && link->settings().portNumber == port) return true;
  }
  return false;
}

}  // namespace

SerialLink& SerialLink::open(ChannelList& channels, PortDriver& driver, const Text& spec,
                             int channel, int /*recordLength*/) {
  const int port = linkPortNumber(spec);
  channels.checkFree(channel);
  if (!driver.hasPort(port)) throw Failure(ErrorNumber::DeviceUnavailable);
  if (portInUse(channels, port)) throw Failure(ErrorNumber::FileAlreadyOpen);

  std::unique_ptr<SerialLink> link;
  try {
    LinkSettings portOnly;
    portOnly.portNumber = port;
    link = std::make_unique<SerialLink>(driver, portOnly);
  } catch (const std::bad_alloc&) {
    throw Failure(ErrorNumber::OutOfMemory);
  }
  link->settings_ = readLinkSpec(spec);
  driver.start(port, link->settings_, *link);
  link->started_ = true;

  SerialLink& opened = *link;
  try {
    // Should the list fail to take it, the link is destroyed here and its port stopped.
    channels.add(channel, std::move(link));
  } catch (const std::bad_alloc&) {
    throw Failure(ErrorNumber::OutOfMemory);
  }
  return opened;
}

SerialLink::SerialLink(PortDriver& driver, const LinkSettings& settings)
    : driver_(driver), settings_(settings) {}

SerialLink::~SerialLink() {
  close();
}

std::int32_t SerialLink::bytesWaiting() const {
  return count_.load();
}

Text SerialLink::readBytes(int n) {
  if (n == 0) return Text();
  if (n < 0) throw Failure(ErrorNumber::IllegalFunctionCall);
  if (n > kMaxRead) throw Failure(ErrorNumber::StringTooLong);

  Text bytes;
  bytes.reserve(static_cast<std::size_t>(n));
  std::unique_lock lock(mutex_);
  while (bytes.size() < static_cast<std::size_t>(n)) {
    reportPendingError();
    if (count_.load() == 0) {
      if (aborted_) throw StopRequested();
      if (receptionEnded_) throw Failure(ErrorNumber::DeviceIoError);
      arrived_.wait(lock);
      continue;
    }
    // Nothing can arrive while the lock is held, so one error check covers the whole run.
    while (count_.load() > 0 && bytes.size() < static_cast<std::size_t>(n)) {
      bytes.push_back(static_cast<char>(receiveBuffer_[static_cast<std::size_t>(readPosition_)]));
      readPosition_ = (readPosition_ + 1) % kBufferSize;
      count_.fetch_sub(1);
    }
  }
  return bytes;
}

void SerialLink::writeBytes(const Text& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    driver_.sendByte(settings_.portNumber, byteAt(bytes, i));
  }
}

void SerialLink::writeByte(std::uint8_t byte) {
  driver_.sendByte(settings_.portNumber, byte);
}

void SerialLink::writeAtOnce(const std::uint8_t* bytes, std::size_t count) {
  driver_.sendBytes(settings_.portNumber, bytes, count);
}

Text SerialLink::takeWaiting() {
  std::lock_guard lock(mutex_);
  if (aborted_) throw StopRequested();
  reportPendingError();
  return takeAll();
}

Text SerialLink::takeReceived() {
  std::lock_guard lock(mutex_);
  if (aborted_) throw StopRequested();
  reportPendingError();
  if (count_.load() == 0 && receptionEnded_) throw Failure(ErrorNumber::DeviceIoError);
  return takeAll();
}

Text SerialLink::takeAll() {
  Text bytes;
  const std::int32_t count = count_.load();
  if (count == 0) return bytes;
  bytes.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>(receiveBuffer_[static_cast<std::size_t>(readPosition_)]));
    readPosition_ = (readPosition_ + 1) % kBufferSize;
  }
  count_.fetch_sub(count);
  return bytes;
}

void SerialLink::awaitArrival(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (aborted_) throw StopRequested();
    if (count_.load() > 0 || pendingError_) return;
    if (receptionEnded_) throw Failure(ErrorNumber::DeviceIoError);
    if (until == std::chrono::steady_clock::time_point::max()) {
      arrived_.wait(lock);
    } else if (arrived_.wait_until(lock, until) == std::cv_status::timeout) {
      if (aborted_) throw StopRequested();
      return;
    }
  }
}

void SerialLink::sleepUntil(std::chrono::steady_clock::time_point until) {
  // The pace sleeps before nearly every byte: a plain sleep is the cheapest wait there is, and
  // it needs no wake-up for the far end's bytes, which are looked at just before the next byte
  // goes. A stop request ends it within kLongestPaceSleep.
  for (;;) {
    if (aborted_.load()) throw StopRequested();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    std::this_thread::sleep_until(std::min(until, now + kLongestPaceSleep));
  }
}

void SerialLink::reportPendingError() {
  if (!pendingError_) return;
  const ErrorNumber number = *pendingError_;
  pendingError_.reset();
  throw Failure(number);
}

void SerialLink::close() {
  if (started_) {
    started_ = false;
    try {
      driver_.stop(settings_.portNumber, settings_.keepDtr);
    } catch (...) {
      // Closing the link cannot fail; the port is given up whatever the driver says.
    }
  }
  std::lock_guard lock(mutex_);
  count_.store(0);
  readPosition_ = 0;
  pendingError_.reset();
  receptionEnded_ = false;
}

void SerialLink::storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) {
  std::lock_guard lock(mutex_);
  // A waiting read wakes for an error as well as for a byte: the error ends it.
  arrived_.notify_one();
  const bool keptParityError = (lineErrors & lineErrors::kParity) != 0 && !settings_.parityErrors;
  if (!keptParityError && (lineErrors & lineErrors::kAny) != 0) {
    pendingError_ = ErrorNumber::DeviceIoError;
    return;
  }
  const std::int32_t count = count_.load();
  if (count == kBufferSize) {
    pendingError_ = ErrorNumber::CommBufferOverflow;
    return;
  }
  receiveBuffer_[static_cast<std::size_t>((readPosition_ + count) % kBufferSize)] =
      static_cast<std::uint8_t>(byte & settings_.receiveMask);
  count_.store(count + 1);
}

void SerialLink::receptionEnded() {
  std::lock_guard lock(mutex_);
  receptionEnded_ = true;
  arrived_.notify_all();
}

void SerialLink::abortWaits() {
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    arrived_.notify_all();
  }
  driver_.abortWaits();
}

bool SerialLink::Arrivals::isReady() {
  std::lock_guard lock(link_.mutex_);
  return link_.count_.load() > 0 || link_.pendingError_ || link_.receptionEnded_;
}

int SerialLink::Arrivals::wakeDescriptor() const {
  return link_.driver_.arrivalDescriptor(link_.settings_.portNumber);
}

void SerialLink::Arrivals::clearWake() {
  link_.driver_.clearArrival(link_.settings_.portNumber);
}

}  // namespace vorlix
