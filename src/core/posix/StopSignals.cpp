#include "core/posix/StopSignals.h"

#include <fcntl.h>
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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  try {
    shutdown_.emplace();
  } catch (const Failure&) {
    // Left empty: the watcher then does not start waiting (see watch()).
  }
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  if (shutdown_) shutdown_->signal();
  watcher_.join();
  for (int fd : {pipe_[0], pipe_[1], signalFd_}) {
    if (fd >= 0) ::close(fd);
  }
  // The signals stay blocked: one that comes while the program ends is dropped with it.
}

void StopSignals::watch() {
  // Without its descriptors the watcher cannot wait: the program then ends by its keys only.
  if (!shutdown_ || signalFd_ < 0) return;
  pollfd fds[2] = {{shutdown_->fd(), POLLIN, 0}, {signalFd_, POLLIN, 0}};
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
  if (pipe_[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipe_[1], &byte, 1);
  }
}

}  // namespace vorlix
