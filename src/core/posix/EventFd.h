#pragma once
// An eventfd owned by one object: a wake-up signal that poll(2) can wait on. signal() makes it
// readable until clear(); signal() is safe in a signal handler. Construction fails with
// Failure 7 when the system has no descriptor or memory left for it, carrying `site` for an
// owner made at start-up (an owner made later leaves the location to its caller).
#include "core/CallSite.h"

namespace vorlix {

class EventFd {
 public:
  explicit EventFd(CallSite site = CallSite::Unknown);
  ~EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  int fd() const { return fd_; }
  void signal() const;
  void clear() const;
  // Whether it is readable now; never waits.
  bool isSignalled() const;

 private:
  int fd_;
};

}  // namespace vorlix
