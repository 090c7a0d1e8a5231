#include "console/terminal/TerminalSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/posix/EventFd.h"

namespace vorlix {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr std::size_t kAltStackSize = 64 * 1024;
// The signals that become events, each with its bit in HandlerState::events.
constexpr int kEventSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t kEventCount = sizeof kEventSignals / sizeof kEventSignals[0];
constexpr unsigned kResized = 1u << 0;
constexpr unsigned kSuspend = 1u << 1;
constexpr unsigned kContinued = 1u << 2;

unsigned eventBit(int signalNumber) {
  switch (signalNumber) {
    case SIGWINCH:
      return kResized;
    case SIGTSTP:
      return kSuspend;
    default:
      return kContinued;
  }
}

// Everything the handlers touch. Exit bytes are double-buffered: the program fills the idle
// buffer, then publishes its index, so a handler never sees half-written bytes.
struct HandlerState {
  int inputFd = -1;
  int outputFd = -1;
  termios savedModes{};
  char exitBytes[2][TerminalSignals::kMaxExitBytes] = {};
  std::atomic<std::size_t> exitLength[2] = {0, 0};
  std::atomic<int> current{0};
  EventFd wake{CallSite::TerminalSignalsEvent};
  std::atomic<unsigned> events{0};
  struct sigaction oldCrash[kCrashCount] = {};
  struct sigaction oldEvent[kEventCount] = {};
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

void onEvent(int signalNumber) {
  int savedErrno = errno;
  HandlerState* state = installed.load();
  if (state != nullptr) {
    state->events.fetch_or(eventBit(signalNumber));
    state->wake.signal();
  }
  errno = savedErrno;
}

struct sigaction eventAction() {
  struct sigaction action {};
  action.sa_handler = onEvent;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return action;
}

HandlerState& stateOf() {
  return *installed.load();
}

}  // namespace

TerminalSignals::TerminalSignals(int inputFd, int outputFd, const termios& savedModes) {
  auto* state = new HandlerState;  // a refused descriptor ends the construction here
  state->inputFd = inputFd;
  state->outputFd = outputFd;
  state->savedModes = savedModes;
  HandlerState* none = nullptr;
  if (!installed.compare_exchange_strong(none, state)) {
    delete state;
    throw std::logic_error("terminal signal handlers are installed already");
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
  struct sigaction event = eventAction();
  for (std::size_t i = 0; i < kEventCount; ++i) {
    ::sigaction(kEventSignals[i], &event, &state->oldEvent[i]);
  }
}

TerminalSignals::~TerminalSignals() {
  HandlerState* state = installed.load();
  for (std::size_t i = 0; i < kCrashCount; ++i) {
    ::sigaction(kCrashSignals[i], &state->oldCrash[i], nullptr);
  }
  for (std::size_t i = 0; i < kEventCount; ++i) {
    ::sigaction(kEventSignals[i], &state->oldEvent[i], nullptr);
  }
  ::sigaltstack(&state->oldAltStack, nullptr);
  installed.store(nullptr);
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

int TerminalSignals::wakeDescriptor() const {
  return stateOf().wake.fd();
}

TerminalSignals::Events TerminalSignals::takeEvents() {
  HandlerState& state = stateOf();
  // Cleared before the flags are taken: a signal in between leaves the descriptor readable for
  // the next call rather than its flag without a wake-up.
  state.wake.clear();
  unsigned bits = state.events.exchange(0);
  return Events{(bits & kResized) != 0, (bits & kSuspend) != 0, (bits & kContinued) != 0};
}

void TerminalSignals::stopProcess() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction event = eventAction();
  ::sigaction(SIGTSTP, &defaultAction, nullptr);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &event, nullptr);
}

}  // namespace vorlix
