#include "core/posix/PollWaiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vorlix {

void PollWaiter::waitForEither(Readiness& a, Readiness& b) {
  for (;;) {
    a.clearWake();
    b.clearWake();
    if (a.isReady() || b.isReady()) return;
    pollfd fds[2];
    nfds_t count = 0;
    for (Readiness* r : {&a, &b}) {
      if (r->wakeDescriptor() >= 0) fds[count++] = pollfd{r->wakeDescriptor(), POLLIN, 0};
    }
    int timeout = -1;
    for (Readiness* r : {&a, &b}) {
      int ms = r->maxSleepMs();
      if (ms >= 0) timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    if (count == 0 && timeout < 0) timeout = 10;  // nothing to sleep on: re-check now and then
    int rc = ::poll(fds, count, timeout);
    if (rc < 0 && errno != EINTR) return;
  }
}

}  // namespace vorlix
