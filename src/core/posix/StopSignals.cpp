#include "core/posix/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "core/Failure.h"

namespace vorlix {

namespace {

// Every signal whose default action ends the process, except the crashes.
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                     SIGPROF, SIGPIPE, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ}) {
    sigaddset(&set, number);
  }
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
  return set;
}

}  // namespace

StopSignals::StopSignals(ChannelList& channels) : channels_(channels) {
  sigset_t set = stopSet();
  // Opened before the signals are blocked, so that a refusal leaves the process as it was.
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd_ < 0) throw Failure(ErrorNumber::OutOfMemory, CallSite::StopSignalsEvent);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  shutdown_.signal();
  watcher_.join();
  ::close(signalFd_);
  // The signals stay blocked: one that comes while the program ends is dropped with it.
}

void StopSignals::watch() {
  pollfd fds[2] = {{shutdown_.fd(), POLLIN, 0}, {signalFd_, POLLIN, 0}};
  for (;;) {
    int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || (fds[0].revents & POLLIN)) return;
    signalfd_siginfo info{};
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      requestStop(static_cast<int>(info.ssi_signo));
    }
  }
}

void StopSignals::requestStop(int signalNumber) {
  if (requested_.exchange(true)) return;
  signal_.store(signalNumber);
  // The channels first: whoever sees the stop descriptor may rely on their waits being ended.
  channels_.requestStop();
  stop_.signal();
}

}  // namespace vorlix
