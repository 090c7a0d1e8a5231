/*
 * Turns five process signals into readable events: the constructor blocks them and opens a
 * signalfd for the same set, and take() reads one at a time and maps it to Go, Finish or Stop.
 */
#include "laptop-sim/SignalEvents.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vorlix::laptopsim {

namespace {

sigset_t answeredSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, number);
  return set;
}

}  // namespace

SignalEvents::SignalEvents() {
  const sigset_t set = answeredSignals();
  // The signals must be blocked, or their default action would end the process before the
  // descriptor could deliver them.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot block signals");
  }
  fd_ = Descriptor(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (fd_.get() < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
}

std::optional<SimSignal> SignalEvents::take() {
  signalfd_siginfo info{};
  const ssize_t got = ::read(fd_.get(), &info, sizeof info);
  // The descriptor is non-blocking, so with nothing pending the read fails at once and gives none.
  if (got != static_cast<ssize_t>(sizeof info)) return std::nullopt;
  switch (info.ssi_signo) {
    case SIGUSR1:
      return SimSignal::Go;
    case SIGUSR2:
      return SimSignal::Finish;
    default:
      return SimSignal::Stop;
  }
}

}  // namespace vorlix::laptopsim
