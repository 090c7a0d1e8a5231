#include "core/posix/PollWaiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/StopRequested.h"

namespace vorlix {

void PollWaiter::waitForEither(Readiness& a, Readiness& b) {
  while (!waitOnce(a, b, -1)) {
  }
}

bool PollWaiter::waitForEitherFor(Readiness& a, Readiness& b, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (waitOnce(a, b, static_cast<int>(std::max<long long>(left, 0)))) return true;
    if (left <= 0) return false;
  }
}

bool PollWaiter::waitOnce(Readiness& a, Readiness& b, int limitMs) {
  a.clearWake();
  b.clearWake();
  if (a.isReady() || b.isReady()) return true;
  pollfd fds[3];
  nfds_t count = 0;
  if (stopDescriptor_ >= 0) fds[count++] = pollfd{stopDescriptor_, POLLIN, 0};
  for (Readiness* r : {&a, &b}) {
    if (r->wakeDescriptor() >= 0) fds[count++] = pollfd{r->wakeDescriptor(), POLLIN, 0};
  }
  int timeout = limitMs;
  for (Readiness* r : {&a, &b}) {
    int ms = r->maxSleepMs();
    if (ms >= 0) timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  // A readiness without a descriptor can only be asked now and then.
  if ((a.wakeDescriptor() < 0 || b.wakeDescriptor() < 0) && (timeout < 0 || timeout > 10)) {
    timeout = 10;
  }
  int rc = ::poll(fds, count, timeout);
  if (rc < 0 && errno != EINTR) return true;
  if (stopDescriptor_ >= 0 && rc > 0 && (fds[0].revents & POLLIN)) throw StopRequested();
  return false;
}

}  // namespace vorlix

namespace vorlix {

void PollWaiter::checkStop() {
  if (stopDescriptor_ < 0) return;
  pollfd fd{stopDescriptor_, POLLIN, 0};
  if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) throw StopRequested();
}

}  // namespace vorlix
