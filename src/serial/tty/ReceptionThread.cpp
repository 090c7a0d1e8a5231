#include "serial/tty/ReceptionThread.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vorlix {

namespace {

constexpr std::size_t kBatch = 256;
constexpr int kFullRecheckMs = 1;

ErrorCounts growth(const ErrorCounts& now, const ErrorCounts& before) {
  ErrorCounts grown;
  grown.overrun = now.overrun - before.overrun;
  grown.parity = now.parity - before.parity;
  grown.framing = now.framing - before.framing;
  grown.breaks = now.breaks - before.breaks;
  return grown;
}

}  // namespace

ReceptionThread::ReceptionThread(TtyDevice& device, ReceiveSink& sink,
                                 std::chrono::nanoseconds holdWhileFull, Hooks hooks,
                                 bool parityEnabled)
    : device_(device),
      sink_(sink),
      hooks_(std::move(hooks)),
      parityEnabled_(parityEnabled),
      holdWhileFull_(holdWhileFull) {
  const auto totals = device_.errorTotals();
  counted_ = totals.has_value();
  if (counted_) lastTotals_ = *totals;
  thread_ = std::thread([this] { run(); });
}

ReceptionThread::~ReceptionThread() {
  stopping_.store(true);
  wake_.signal();
  thread_.join();
}

void ReceptionThread::watchWritable() {
  wantWritable_.store(true);
  wake_.signal();
}

std::size_t ReceptionThread::readLimit() {
  const std::int32_t room = sink_.roomLeft();
  if (room > 0) {
    fullSince_.reset();
    return std::min<std::size_t>(kBatch, static_cast<std::size_t>(room));
  }
  const auto now = std::chrono::steady_clock::now();
  if (!fullSince_) fullSince_ = now;
  // Held long enough: the next byte meets the full buffer.
  return now - *fullSince_ >= holdWhileFull_ ? 1 : 0;
}

void ReceptionThread::run() {
  for (;;) {
    const std::size_t limit = readLimit();
    const bool writeWatched = wantWritable_.load();
    // While the sink is full the device is watched for nothing but room to write, and the
    // sink's room is looked at again shortly.
    const auto events = static_cast<short>((limit > 0 ? POLLIN : 0) | (writeWatched ? POLLOUT : 0));
    std::array<pollfd, 2> fds{pollfd{events != 0 ? device_.fd() : -1, events, 0},
                              pollfd{wake_.fd(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), limit > 0 ? -1 : kFullRecheckMs) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) {
      wake_.clear();
      if (stopping_.load()) return;
    }
    const short seen = fds[0].revents;
    if ((seen & POLLNVAL) != 0) break;
    if ((seen & POLLOUT) != 0 && wantWritable_.exchange(false) && hooks_.whenWritable) {
      hooks_.whenWritable();
    }
    const bool hungUp = (seen & (POLLHUP | POLLERR)) != 0;
    if (limit == 0) {
      if (hungUp) break;
      continue;
    }
    if ((seen & POLLIN) == 0 && !hungUp) continue;
    if (!readBatch(limit)) break;
    // A hang-up with nothing left to read would wake poll at once forever.
    if (hungUp && (seen & POLLIN) == 0) break;
  }
  sink_.receptionEnded();
  // A program waiting for bytes learns of the end as it learns of a batch.
  if (hooks_.afterBatch) hooks_.afterBatch();
}

bool ReceptionThread::readBatch(std::size_t limit) {
  std::array<std::uint8_t, kBatch> raw;
  const ssize_t got = ::read(device_.fd(), raw.data(), std::min(limit, raw.size()));
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) return false;  // VMIN is 1: an empty read means the far end is gone

  if (counted_) {
    // Counters grow before the data reaches the reader, so they cover this batch.
    if (const auto totals = device_.errorTotals()) {
      decoder_.errorsCounted(growth(*totals, lastTotals_));
      lastTotals_ = *totals;
    }
  }
  decoder_.setParityEnabled(parityEnabled_.load());
  std::array<ReceivedByte, kBatch + 1> decoded;
  const std::size_t count =
      decoder_.decode(raw.data(), static_cast<std::size_t>(got), decoded.data());
  for (std::size_t i = 0; i < count; ++i) {
    sink_.storeReceivedByte(decoded[i].byte, decoded[i].lineErrors);
  }
  if (count > 0 && hooks_.afterBatch) hooks_.afterBatch();
  return true;
}

}  // namespace vorlix
