#pragma once
// ReadyWaiter over poll(2): sleeps on the wake descriptors until one of them fires.
#include "core/Readiness.h"

namespace vorlix {

class PollWaiter : public ReadyWaiter {
 public:
  void waitForEither(Readiness& a, Readiness& b) override;
};

}  // namespace vorlix
