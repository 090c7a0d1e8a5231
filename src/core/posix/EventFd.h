#pragma once
// An eventfd owned by one object: a wake-up signal that poll(2) can wait on. signal() makes it
// readable until clear(). Construction fails with Failure 7 when the system has no descriptor
// or memory left for it.
namespace vorlix {

class EventFd {
 public:
  EventFd();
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
