#pragma once
// The time a send runs on, handed to the sender so that its pace and its waits can run on
// virtual time in tests. Moments are nanoseconds on one steady clock, never going back.
#include <chrono>
#include <functional>
#include <memory>

namespace vorlix {

class SerialLink;

class LinkClock {
 public:
  using Nanos = std::chrono::nanoseconds;

  virtual ~LinkClock() = default;
  virtual Nanos now() = 0;
  // Returns at `at` (at once when it has passed). Throws StopRequested when the send must end.
  virtual void sleepUntil(Nanos at) = 0;
  // Returns once the far end's bytes (or a failure) wait on the link, or at `at`, whichever
  // comes first; at once if they wait already. Throws StopRequested when the send must end.
  virtual void awaitFarEnd(Nanos at) = 0;
};

// Makes the clock a link's waits run on: the steady clock in the program, virtual time in tests.
using LinkClockMaker = std::function<std::unique_ptr<LinkClock>(SerialLink&)>;

}  // namespace vorlix
