#include "core/posix/EventFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "core/Failure.h"

namespace vorlix {

EventFd::EventFd(CallSite site) : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw Failure(ErrorNumber::OutOfMemory, site);
}

EventFd::~EventFd() {
  ::close(fd_);
}

void EventFd::signal() const {
  const std::uint64_t one = 1;
  // Only fails when the counter is about to overflow, and then it is readable already.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void EventFd::clear() const {
  std::uint64_t value = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

bool EventFd::isSignalled() const {
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace vorlix
