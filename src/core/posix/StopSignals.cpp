#include "core/posix/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vorlix {

namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGUSR2);  // wakes the watcher at shutdown
  return set;
}

}  // namespace

StopSignals::StopSignals(ChannelList& channels) : channels_(channels) {
  sigset_t set = stopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  pthread_kill(watcher_.native_handle(), SIGUSR2);
  watcher_.join();
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void StopSignals::watch() {
  sigset_t set = stopSet();
  for (;;) {
    int number = 0;
    if (sigwait(&set, &number) != 0) continue;
    if (number == SIGUSR2) return;
    if (requested_.exchange(true)) continue;
    signal_.store(number);
    if (pipe_[1] >= 0) {
      char byte = 1;
      [[maybe_unused]] ssize_t n = ::write(pipe_[1], &byte, 1);
    }
    channels_.requestStop();
  }
}

}  // namespace vorlix
