#include "serial/posix/ReceptionThread.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vorlix {

namespace {

constexpr std::size_t kBatch = 256;

ErrorCounts growth(const ErrorCounts& now, const ErrorCounts& before) {
  ErrorCounts grown;
  grown.overrun = now.overrun - before.overrun;
  grown.parity = now.parity - before.parity;
  grown.framing = now.framing - before.framing;
  grown.breaks = now.breaks - before.breaks;
  return grown;
}

}  // namespace

ReceptionThread::ReceptionThread(TtyDevice& device, ReceiveSink& sink, const EventFd& arrival)
    : device_(device), sink_(sink), arrival_(arrival) {
  const auto totals = device_.errorTotals();
  counted_ = totals.has_value();
  if (counted_) lastTotals_ = *totals;
  thread_ = std::thread([this] { run(); });
}

ReceptionThread::~ReceptionThread() {
  stop_.signal();
  thread_.join();
}

void ReceptionThread::run() {
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{device_.fd(), POLLIN, 0}, pollfd{stop_.fd(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    const short seen = fds[0].revents;
    if ((seen & POLLNVAL) != 0) break;
    if ((seen & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    if (!readBatch()) break;
    // A hang-up with nothing left to read would wake poll at once forever.
    if ((seen & (POLLHUP | POLLERR)) != 0 && (seen & POLLIN) == 0) break;
  }
  sink_.receptionEnded();
}

bool ReceptionThread::readBatch() {
  std::array<std::uint8_t, kBatch> raw;
  const ssize_t got = ::read(device_.fd(), raw.data(), raw.size());
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) return false;  // VMIN is 1: an empty read means the far end is gone

  if (counted_) {
    // Counters grow before the data reaches the reader, so they cover this batch.
    if (const auto totals = device_.errorTotals()) {
      decoder_.errorsCounted(growth(*totals, lastTotals_));
      lastTotals_ = *totals;
    }
  }
  std::array<ReceivedByte, kBatch + 1> decoded;
  const std::size_t count =
      decoder_.decode(raw.data(), static_cast<std::size_t>(got), decoded.data());
  for (std::size_t i = 0; i < count; ++i) {
    sink_.storeReceivedByte(decoded[i].byte, decoded[i].lineErrors);
  }
  if (count > 0) arrival_.signal();
  return true;
}

}  // namespace vorlix
