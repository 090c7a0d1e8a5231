#include "console/terminal/TerminalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vorlix {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr std::size_t kAltStackSize = 64 * 1024;

// Everything the handlers touch. Exit bytes are double-buffered: the program fills the idle
// buffer, then publishes its index, so a handler never sees half-written bytes.
struct HandlerState {
  int inputFd = -1;
  int outputFd = -1;
  termios savedModes{};
  char exitBytes[2][TerminalSignals::kMaxExitBytes] = {};
  std::atomic<std::size_t> exitLength[2] = {0, 0};
  std::atomic<int> current{0};
  int resizePipe[2] = {-1, -1};
  std::atomic<bool> resized{false};
  struct sigaction oldCrash[kCrashCount] = {};
  struct sigaction oldResize = {};
  std::vector<char> altStack;
  stack_t oldAltStack{};
};

// The only process-wide variable: signal handlers cannot be given a pointer of their own.
std::atomic<HandlerState*> installed{nullptr};

void onCrash(int signalNumber) {
  HandlerState* state = installed.load();
  if (state != nullptr) {
    int i = state->current.load();
    [[maybe_unused]] ssize_t n =
        ::write(state->outputFd, state->exitBytes[i], state->exitLength[i].load());
    ::tcsetattr(state->inputFd, TCSANOW, &state->savedModes);
  }
  // SA_RESETHAND has put the default action back; the signal is delivered again on return.
  ::raise(signalNumber);
}

void onResize(int) {
  int savedErrno = errno;
  HandlerState* state = installed.load();
  if (state != nullptr) {
    state->resized.store(true);
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(state->resizePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

HandlerState& stateOf() {
  return *installed.load();
}

}  // namespace

TerminalSignals::TerminalSignals(int inputFd, int outputFd, const termios& savedModes) {
  auto* state = new HandlerState;
  state->inputFd = inputFd;
  state->outputFd = outputFd;
  state->savedModes = savedModes;
  HandlerState* none = nullptr;
  if (!installed.compare_exchange_strong(none, state)) {
    delete state;
    throw std::logic_error("terminal signal handlers are installed already");
  }
  if (::pipe2(state->resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    state->resizePipe[0] = state->resizePipe[1] = -1;
  }
  // A crash from a stack overflow needs a stack of its own to run the handler on.
  state->altStack.resize(kAltStackSize);
  stack_t alt{};
  alt.ss_sp = state->altStack.data();
  alt.ss_size = state->altStack.size();
  ::sigaltstack(&alt, &state->oldAltStack);

  struct sigaction crash {};
  crash.sa_handler = onCrash;
  crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (std::size_t i = 0; i < kCrashCount; ++i) {
    ::sigaction(kCrashSignals[i], &crash, &state->oldCrash[i]);
  }
  struct sigaction resize {};
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &state->oldResize);
}

TerminalSignals::~TerminalSignals() {
  HandlerState* state = installed.load();
  for (std::size_t i = 0; i < kCrashCount; ++i) {
    ::sigaction(kCrashSignals[i], &state->oldCrash[i], nullptr);
  }
  ::sigaction(SIGWINCH, &state->oldResize, nullptr);
  ::sigaltstack(&state->oldAltStack, nullptr);
  installed.store(nullptr);
  for (int fd : state->resizePipe) {
    if (fd >= 0) ::close(fd);
  }
  delete state;
}

void TerminalSignals::setExitBytes(std::string_view bytes) {
  HandlerState& state = stateOf();
  int next = 1 - state.current.load();
  std::size_t length = std::min(bytes.size(), kMaxExitBytes);
  std::memcpy(state.exitBytes[next], bytes.data(), length);
  state.exitLength[next].store(length);
  state.current.store(next);
}

int TerminalSignals::resizeDescriptor() const {
  return stateOf().resizePipe[0];
}

void TerminalSignals::drainWake() {
  char buffer[64];
  while (::read(stateOf().resizePipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TerminalSignals::takeResize() {
  HandlerState& state = stateOf();
  if (!state.resized.load(std::memory_order_relaxed)) return false;
  drainWake();
  return state.resized.exchange(false);
}

}  // namespace vorlix
