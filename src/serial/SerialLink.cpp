#include "serial/SerialLink.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "core/ControlBytes.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/LinkSpec.h"

namespace vorlix {

namespace {

using Clock = std::chrono::steady_clock;

// A stop request ends a wait for the pace within this long.
constexpr auto kLongestPaceSleep = std::chrono::milliseconds(20);

SendPace::Nanos sinceEpoch(Clock::time_point at) {
  return std::chrono::duration_cast<SendPace::Nanos>(at.time_since_epoch());
}

SendPace::Nanos characterTime(const LinkSettings& settings) {
  const long bits =
      1 + settings.dataBits + (settings.parity == Parity::None ? 0 : 1) + settings.stopBits;
  return SendPace::Nanos(bits * 1'000'000'000LL / std::max(settings.speed, 1L));
}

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
    if (pendingError_) {
      const ErrorNumber number = *pendingError_;
      pendingError_.reset();
      throw Failure(number);
    }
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

void SerialLink::writeFlowControlled(const Text& bytes, SendPace& pace) {
  bool wentAhead = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    wentAhead = awaitTurn(pace, !wentAhead);
    driver_.sendByte(settings_.portNumber, byteAt(bytes, i));
    pace.byteSent(sinceEpoch(Clock::now()));
  }
}

SendPace SerialLink::startPace() const {
  return SendPace(characterTime(settings_), paceClock());
}

SendPace::Nanos SerialLink::paceClock() {
  return sinceEpoch(Clock::now());
}

bool SerialLink::awaitTurn(SendPace& pace, bool mayGoAhead) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      bool held = takeFlowBytes(pace, false);
      while (held) {
        if (aborted_) throw StopRequested();
        if (pendingError_) {
          const ErrorNumber number = *pendingError_;
          pendingError_.reset();
          throw Failure(number);
        }
        if (receptionEnded_) throw Failure(ErrorNumber::DeviceIoError);
        arrived_.wait(lock);
        held = takeFlowBytes(pace, true);
      }
      if (aborted_) throw StopRequested();
    }
    // The common case, a byte due with nothing from the far end, costs a look at the count
    // and one at the clock. Like a UART's holding register, which takes the next byte while
    // the one before is still on the line, a byte may go one interval before its moment,
    // when the byte before it did not: so the far end's bytes are looked at before every
    // byte, no sooner than a UART would, and the wait wakes once for two bytes.
    const Clock::time_point now = Clock::now();
    const Clock::time_point due{std::chrono::duration_cast<Clock::duration>(pace.nextByteAt())};
    if (now >= due) return false;
    if (mayGoAhead && due - now <= pace.byteTime()) return true;
    // This wait needs no wake-up for the far end's bytes: they are looked at just before the
    // byte goes, which is as soon as they matter. A plain sleep is the cheapest wait there
    // is, and the pace sleeps before every byte.
    std::this_thread::sleep_until(std::min(due, now + kLongestPaceSleep));
  }
}

bool SerialLink::takeFlowBytes(SendPace& pace, bool held) {
  if (count_.load() == 0) return held;
  // Bytes waiting are taken as a read takes them: a failure pending is reported first.
  if (pendingError_) {
    const ErrorNumber number = *pendingError_;
    pendingError_.reset();
    throw Failure(number);
  }
  const SendPace::Nanos at = sinceEpoch(Clock::now());
  while (count_.load() > 0) {
    const std::uint8_t byte = receiveBuffer_[static_cast<std::size_t>(readPosition_)];
    readPosition_ = (readPosition_ + 1) % kBufferSize;
    count_.fetch_sub(1);
    if (!held && byte == static_cast<std::uint8_t>(kXoff)) {
      held = true;
      pace.xoff(at);
    } else if (held && byte == static_cast<std::uint8_t>(kXon)) {
      held = false;
      pace.xon(at);
    }
  }
  return held;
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

int SerialLink::Arrivals::wakeDescriptor() const {
  return link_.driver_.arrivalDescriptor(link_.settings_.portNumber);
}

void SerialLink::Arrivals::clearWake() {
  link_.driver_.clearArrival(link_.settings_.portNumber);
}

}  // namespace vorlix
