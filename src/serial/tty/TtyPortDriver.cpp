#include "serial/tty/TtyPortDriver.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/ports/SysfsTty.h"
#include "serial/tty/ReceptionThread.h"
#include "serial/tty/TtyDevice.h"

namespace vorlix {

namespace {

using namespace std::chrono_literals;

constexpr auto kLinePoll = 10ms;
// How long a closing port may wait, beyond one character time, for its last byte to leave.
constexpr auto kLastByteAllowance = 20ms;
// However slow the line, bytes are not held back in the kernel longer than this.
constexpr auto kLongestHoldWhileFull = 1s;

timespec asTimespec(std::chrono::nanoseconds left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((left - seconds).count())};
}

}  // namespace

struct TtyPortDriver::OpenPort {
  OpenPort(const std::string& path, const SystemFolders& roots, const LinkSettings& linkSettings)
      : device(path, roots), settings(linkSettings) {}

  // Between two checks of a transmitter that is still busy.
  Clock::duration emptyPoll() const {
    return std::clamp<Clock::duration>(characterTime / 4, 100us, 2ms);
  }

  TtyDevice device;
  LinkSettings settings;
  EventFd arrival;
  bool modemLines = false;
  Clock::duration characterTime{};
  Clock::time_point lineFreeAt{};
  std::optional<std::chrono::milliseconds> readLatency;
  std::unique_ptr<ReceptionThread> reception;  // declared last: ends before the device closes
};

TtyPortDriver::TtyPortDriver(Environment environment, SystemFolders roots)
    : locator_(std::move(environment), std::move(roots)) {}

TtyPortDriver::~TtyPortDriver() {
  for (int port = 1; port <= static_cast<int>(ports_.size()); ++port) {
    if (OpenPort* open = openPort(port)) stop(port, open->settings.keepDtr);
  }
}

std::string TtyPortDriver::devicePath(int portNumber) const {
  return locator_.locate(portNumber).path;
}

bool TtyPortDriver::hasPort(int portNumber) {
  return locator_.hasDevice(portNumber);
}

void TtyPortDriver::start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) {
  if (portNumber < 1 || portNumber > static_cast<int>(ports_.size()))
    throw Failure(ErrorNumber::DeviceUnavailable);
  if (openPort(portNumber) != nullptr) throw Failure(ErrorNumber::FileAlreadyOpen);
  const std::string path = devicePath(portNumber);
  if (path.empty()) throw Failure(ErrorNumber::DeviceUnavailable);

  auto open = std::make_unique<OpenPort>(path, locator_.roots(), settings);
  open->device.configure(formatOf(settings), !settings.keepDtr);
  open->modemLines = open->device.setModemLines(true, settings.rtsRaised);
  // Read once the device has been asked for low latency, which lowers an FTDI chip's timer.
  open->readLatency = knownReadLatency(locator_.roots(), ttyKernelName(path));
  waitForLines(*open);
  // Only what arrived before the open is stale. The output side is left alone: on a
  // pseudo-terminal it holds the last bytes of the previous session that the far end has not
  // read yet, and flushing it would throw them away.
  if (!open->device.flushInput()) throw Failure(ErrorNumber::DeviceIoError);
  open->characterTime = characterTime(settings);
  // The line has been idle: the first byte starts when it is written, not a character time
  // after the open.
  open->lineFreeAt = Clock::now() - open->characterTime;
  const EventFd& arrival = open->arrival;
  open->reception = std::make_unique<ReceptionThread>(
      open->device, sink,
      std::min<std::chrono::nanoseconds>(open->characterTime * kReceiveBufferSize,
                                         kLongestHoldWhileFull),
      ReceptionThread::Hooks{[&arrival] { arrival.signal(); }, {}},
      settings.parity != Parity::None);
  ports_[static_cast<std::size_t>(portNumber - 1)] = std::move(open);
}

std::optional<std::chrono::nanoseconds> TtyPortDriver::readLatency(int portNumber) const {
  const OpenPort* open = openPort(portNumber);
  if (open == nullptr || !open->readLatency) return std::nullopt;
  return *open->readLatency;
}

void TtyPortDriver::sendByte(int portNumber, std::uint8_t byte) {
  handOver(portNumber, &byte, 1);
}

void TtyPortDriver::sendBytes(int portNumber, const std::uint8_t* bytes, std::size_t count) {
  handOver(portNumber, bytes, count);
}

void TtyPortDriver::handOver(int portNumber, const std::uint8_t* bytes, std::size_t count) {
  OpenPort* open = openPort(portNumber);
  if (open == nullptr) throw Failure(ErrorNumber::DeviceIoError);
  waitForLines(*open);
  // Like a UART's holding register, the port takes a byte while the one before it is still on
  // the line, never more: so a writer can hand over two bytes for one wake-up and the line
  // still runs at its rate. Only a byte whose line time is over is waited out.
  sleepUntil(open->lineFreeAt - open->characterTime);
  if (Clock::now() >= open->lineFreeAt) waitUntilSent(*open);
  for (std::size_t done = 0; done < count;) {
    const std::size_t written = open->device.writeBytes(bytes + done, count - done);
    if (written == 0) waitWritable(*open);
    done += written;
  }
  // A wake-up a little after the line came free is the timer's lateness, not the line's: the
  // bytes are counted from the moment the line was free, so a run of bytes keeps the line rate.
  // After a real pause the line was idle and the first byte starts now.
  const auto now = Clock::now();
  const bool backToBack = now - open->lineFreeAt < open->characterTime / 2;
  open->lineFreeAt =
      (backToBack ? open->lineFreeAt : now) + open->characterTime * static_cast<long>(count);
}

void TtyPortDriver::stop(int portNumber, bool keepDtr) {
  OpenPort* open = openPort(portNumber);
  if (open == nullptr) return;
  open->reception.reset();

  // As from a UART, the byte handed over last still leaves; only then is output that the far
  // end holds back thrown away, so that closing cannot wait on it. Output that has left (on
  // a pseudo-terminal: all of it, read or not by the far end) is not touched.
  const auto limit = Clock::now() + open->characterTime + kLastByteAllowance;
  bool waiting = pauseUntil(std::min(open->lineFreeAt, limit));
  while (waiting && Clock::now() < limit && !open->device.transmitterEmpty()) {
    waiting = pauseUntil(std::min(limit, Clock::now() + open->emptyPoll()));
  }
  if (!open->device.transmitterEmpty()) open->device.flushOutput();
  open->device.setHangUpOnClose(!keepDtr);
  open->device.lowerLines(keepDtr);
  ports_[static_cast<std::size_t>(portNumber - 1)].reset();
}

int TtyPortDriver::arrivalDescriptor(int portNumber) const {
  const OpenPort* open = openPort(portNumber);
  return open == nullptr ? -1 : open->arrival.fd();
}

void TtyPortDriver::clearArrival(int portNumber) {
  if (const OpenPort* open = openPort(portNumber)) open->arrival.clear();
}

void TtyPortDriver::abortWaits() {
  aborted_.store(true);
  abort_.signal();
}

TtyPortDriver::OpenPort* TtyPortDriver::openPort(int portNumber) const {
  if (portNumber < 1 || portNumber > static_cast<int>(ports_.size())) return nullptr;
  return ports_[static_cast<std::size_t>(portNumber - 1)].get();
}

void TtyPortDriver::waitForLines(OpenPort& port) {
  const std::uint8_t required = port.settings.requiredLines;
  if (required == 0) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(port.settings.handshakeTimeoutMs);
  for (;;) {
    const std::optional<std::uint8_t> up =
        port.modemLines ? port.device.modemStatus() : std::nullopt;
    if (up && (*up & required) == required) return;
    const auto now = Clock::now();
    if (now >= deadline) throw Failure(ErrorNumber::DeviceTimeout);
    // A device without modem lines never gets them: sleep out the time-out at once.
    sleepUntil(up ? std::min<Clock::time_point>(deadline, now + kLinePoll) : deadline);
  }
}

void TtyPortDriver::waitUntilSent(OpenPort& port) {
  while (!port.device.transmitterEmpty()) sleepUntil(Clock::now() + port.emptyPoll());
}

void TtyPortDriver::sleepUntil(Clock::time_point deadline) const {
  if (!pauseUntil(deadline)) throw StopRequested();
}

bool TtyPortDriver::pauseUntil(Clock::time_point deadline) const {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return true;
    if (aborted_.load()) return false;
    const timespec left = asTimespec(deadline - now);
    pollfd abortFd{abort_.fd(), POLLIN, 0};
    if (::ppoll(&abortFd, 1, &left, nullptr) > 0) return false;
  }
}

void TtyPortDriver::waitWritable(OpenPort& port) const {
  for (;;) {
    if (aborted_.load()) throw StopRequested();
    pollfd fds[2] = {pollfd{port.device.fd(), POLLOUT, 0}, pollfd{abort_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw Failure(ErrorNumber::DeviceIoError);
    }
    if (fds[1].revents != 0) throw StopRequested();
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      throw Failure(ErrorNumber::DeviceIoError);
    if ((fds[0].revents & POLLOUT) != 0) return;
  }
}

}  // namespace vorlix
