#include "laptop-sim/CpuBatches.h"

namespace vorlix::laptopsim {

Nanos CpuBatches::takesArrivalAt(Nanos at) const {
  if (at <= firstAt_) return firstAt_;
  const auto batches = ((at - firstAt_).count() + every_.count() - 1) / every_.count();
  return firstAt_ + every_ * batches;
}

Nanos CpuBatches::runs(Nanos at) const {
  if (at <= firstAt_) return firstAt_;
  return firstAt_ + every_ * ((at - firstAt_).count() / every_.count());
}

}  // namespace vorlix::laptopsim
