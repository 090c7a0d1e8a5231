#pragma once
// ReadyWaiter over poll(2): sleeps on the wake descriptors until one of them fires. When the
// stop descriptor turns readable the wait ends with StopRequested.
#include "core/Readiness.h"

namespace vorlix {

class PollWaiter : public ReadyWaiter {
 public:
  explicit PollWaiter(int stopDescriptor = -1) : stopDescriptor_(stopDescriptor) {}
  void waitForEither(Readiness& a, Readiness& b) override;
  void checkStop() override;

 private:
  int stopDescriptor_;
};

}  // namespace vorlix
