#pragma once
#include <chrono>

// Something the program can wait for without spinning: the link ("a byte has arrived") and
// the keyboard ("a key is waiting"). A ReadyWaiter blocks until one of several is ready.

namespace vorlix {

class Readiness {
 public:
  virtual ~Readiness() = default;
  // Never waits.
  virtual bool isReady() = 0;
  // A descriptor that becomes readable when isReady() may have turned true; -1 for none.
  virtual int wakeDescriptor() const = 0;
  // Called before isReady() by a waiter, to reset an edge-style wake signal. Default: nothing.
  virtual void clearWake() {}
  // Longest time a waiter may sleep before asking isReady() again (a key decoder waiting out a
  // lone Esc); -1 for "as long as nothing happens".
  virtual int maxSleepMs() { return -1; }
};

class ReadyWaiter {
 public:
  virtual ~ReadyWaiter() = default;
  // Returns once a or b is ready (or throws StopRequested when the program must end).
  virtual void waitForEither(Readiness& a, Readiness& b) = 0;
  // The same, giving up after `limit`: false when the time ran out with neither ready.
  virtual bool waitForEitherFor(Readiness& a, Readiness& b, std::chrono::milliseconds limit) = 0;
  // Throws StopRequested when the program has been told to end; never waits.
  virtual void checkStop() {}
};

}  // namespace vorlix
