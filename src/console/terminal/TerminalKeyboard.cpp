/*
 * Reads a terminal's input, passes each byte to the decoder and hands out the keys that its
 * callbacks put in queue_. pollKey(), waitKey() and the readiness share the same two steps: read
 * what is there, then let the decoder settle a sequence that has waited too long. askCursor()
 * reads through the same path, so its replies and the typed keys are sorted apart by the decoder.
 */
#include "console/terminal/TerminalKeyboard.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/StopRequested.h"

namespace vorlix {

namespace {

bool readable(int fd, int timeoutMs) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    // A hang-up or error counts as readable, so that the read that follows meets it and ends the
    // input.
    return rc > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The rest is dropped on any other error; askCursor() then simply runs into its timeout.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int inputFd, int stopFd, KeyTable table)
    : inputFd_(inputFd),
      stopFd_(stopFd),
      decoder_(std::move(table), KeyDecoder::Callbacks{[this](Key key) { queue_.push_back(key); },
                                                       [this](Position p) {
                                                         // Only the first report since askCursor() reset it
                                                         // counts.
                                                         if (!report_) report_ = p;
                                                       },
                                                       [this] { attributesSeen_ = true; }}) {}

TerminalKeyboard::~TerminalKeyboard() {
  if (epollFd_ >= 0) ::close(epollFd_);
}

void TerminalKeyboard::readAvailable() {
  // One read gives what is there (VMIN 1); loop only while the buffer came back full.
  while (!ended_ && readable(inputFd_, 0)) {
    unsigned char buffer[256];
    ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ended_ = true;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.add(buffer[i]);
    lastByte_ = Clock::now();
    // A read of exactly 256 bytes may have left some behind, so the loop polls again; that poll
    // keeps the next read from blocking on an empty input.
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

int TerminalKeyboard::msSinceLastByte() const {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_);
  // The cap keeps a very long pause within an int.
  return static_cast<int>(std::min<long long>(elapsed.count(), 1 << 30));
}

void TerminalKeyboard::giveUpUnfinished() {
  if (decoder_.pending()) decoder_.timeout(msSinceLastByte());
}

std::optional<Key> TerminalKeyboard::pollKey() {
  // Reading comes first: the rest of a sequence may already be waiting, and must reach the decoder
  // before its time is judged.
  readAvailable();
  giveUpUnfinished();
  if (queue_.empty()) return std::nullopt;
  Key key = queue_.front();
  queue_.pop_front();
  return key;
}

Key TerminalKeyboard::waitKey() {
  for (;;) {
    // Looked at on every turn, so a stop wins even over keys already queued. The end of input is
    // checked only after pollKey(), so keys typed before it are still delivered.
    if (readable(stopFd_, 0)) throw StopRequested();
    if (auto key = pollKey()) return *key;
    if (ended_) throw StopRequested();
    // poll() ignores negative descriptors, so an absent stop or watched one needs no special case.
    pollfd fds[3] = {{inputFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {watchFd_, POLLIN, 0}};
    int rc = ::poll(fds, 3, decoder_.waitLeftMs(msSinceLastByte()));
    if (rc < 0 && errno != EINTR) throw StopRequested();  // no way left to wait for keys
    if (rc > 0 && (fds[2].revents & POLLIN) && wake_) wake_();
  }
}

std::optional<Position> TerminalKeyboard::askCursor(int outputFd, int timeoutMs) {
  report_.reset();
  attributesSeen_ = false;
  // Must be set before the question goes out: a report such as ESC [ 1 ; 5 R has the same form as
  // F3 with Ctrl.
  decoder_.expectReply(true);
  // The second question is one that terminals commonly answer. Replies come in order, so its
  // answer shows that no cursor report is still to come, and the wait can end early.
  writeAll(outputFd, "\x1b[6n\x1b[c");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!attributesSeen_ && !ended_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    readable(inputFd_, static_cast<int>(left.count()));
    readAvailable();
  }
  // A late reply is still taken for one (and dropped) until its attributes come.
  return report_;
}

void TerminalKeyboard::watch(int descriptor, std::function<void()> wake) {
  watchFd_ = descriptor;
  wake_ = std::move(wake);
  if (epollFd_ < 0) epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0 || descriptor < 0) return;
  for (int fd : {inputFd_, descriptor}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(epollFd_);
      // Without the epoll descriptor the readiness falls back to waking on the input alone; the
      // watched descriptor is then still checked whenever isReady() is called.
      epollFd_ = -1;
      return;
    }
  }
}

void TerminalKeyboard::runWakeIfDue() {
  if (wake_ && readable(watchFd_, 0)) wake_();
}

bool TerminalKeyboard::KeyReadiness::isReady() {
  keyboard_.runWakeIfDue();
  keyboard_.readAvailable();
  keyboard_.giveUpUnfinished();
  return !keyboard_.queue_.empty();
}

int TerminalKeyboard::KeyReadiness::wakeDescriptor() const {
  // An ended input stays readable for good: then only the watched descriptor is worth a wake.
  if (keyboard_.ended_) return keyboard_.watchFd_;
  return keyboard_.epollFd_ >= 0 ? keyboard_.epollFd_ : keyboard_.inputFd_;
}

int TerminalKeyboard::KeyReadiness::maxSleepMs() {
  return keyboard_.decoder_.waitLeftMs(keyboard_.msSinceLastByte());
}

}  // namespace vorlix
