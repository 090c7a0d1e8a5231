#pragma once
// Lets the process open only `spare` more descriptors while it lives (the soft RLIMIT_NOFILE is
// lowered to the first free number past them), then puts the limit back: the system then
// refuses a descriptor as it does in a process that has used up its own.
// UndefinedBehaviorSanitizer tests an object's type, the first time it meets one, through a
// pipe of its own; a Failure is made and read once before the limit, so that the one a test
// catches under it is a type the sanitizer knows already.
#include <fcntl.h>
#include <sys/resource.h>

#include <stdexcept>

#include "core/FailureOf.h"

namespace vorlix::testsupport {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(int spare) {
    if (failureOf([] { throw Failure(ErrorNumber::OutOfMemory); }) != 7) {
      throw std::logic_error("a Failure does not read as its number");
    }
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
    int fd = 0;
    for (int freeSeen = 0;; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1) continue;
      if (freeSeen++ == spare) break;
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(fd);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit");
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // How many descriptors are open now, below `ceiling`.
  static int openCount(int ceiling = 1024) {
    int count = 0;
    for (int fd = 0; fd < ceiling; ++fd) count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
  }

 private:
  rlimit saved_{};
};

}  // namespace vorlix::testsupport
