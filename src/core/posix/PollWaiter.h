#pragma once
// ReadyWaiter over poll(2): sleeps on the wake descriptors until one of them fires. When the
// stop descriptor turns readable the wait ends with StopRequested.
#include "core/Readiness.h"

namespace vorlix {

class PollWaiter : public ReadyWaiter {
 public:
  explicit PollWaiter(int stopDescriptor = -1) : stopDescriptor_(stopDescriptor) {}
  void waitForEither(Readiness& a, Readiness& b) override;
  bool waitForEitherFor(Readiness& a, Readiness& b, std::chrono::milliseconds limit) override;
  void checkStop() override;

 private:
  // One wait of at most `limitMs` (-1: none); true when a or b was ready before it.
  bool waitOnce(Readiness& a, Readiness& b, int limitMs);

  int stopDescriptor_;
};

}  // namespace vorlix
