#include "core/posix/PollWaiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "core/StopRequested.h"

namespace vorlix {

void PollWaiter::waitForEither(Readiness& a, Readiness& b) {
  for (;;) {
    a.clearWake();
    b.clearWake();
    if (a.isReady() || b.isReady()) return;
    pollfd fds[3];
    nfds_t count = 0;
    if (stopDescriptor_ >= 0) fds[count++] = pollfd{stopDescriptor_, POLLIN, 0};
    for (Readiness* r : {&a, &b}) {
      if (r->wakeDescriptor() >= 0) fds[count++] = pollfd{r->wakeDescriptor(), POLLIN, 0};
    }
    int timeout = -1;
    for (Readiness* r : {&a, &b}) {
      int ms = r->maxSleepMs();
      if (ms >= 0) timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    // A readiness without a descriptor can only be asked now and then.
    if ((a.wakeDescriptor() < 0 || b.wakeDescriptor() < 0) && timeout < 0) timeout = 10;
    int rc = ::poll(fds, count, timeout);
    if (rc < 0 && errno != EINTR) return;
    if (stopDescriptor_ >= 0 && rc > 0 && (fds[0].revents & POLLIN)) throw StopRequested();
  }
}

}  // namespace vorlix

namespace vorlix {

void PollWaiter::checkStop() {
  if (stopDescriptor_ < 0) return;
  pollfd fd{stopDescriptor_, POLLIN, 0};
  if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) throw StopRequested();
}

}  // namespace vorlix
