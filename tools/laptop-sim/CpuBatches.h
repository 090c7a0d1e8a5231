#pragma once
// A laptop played by an emulator that runs its CPU in batches: every `every`, from `firstAt`
// on, it runs that much of the laptop's time at once and then sleeps (VirtualT does this every
// 25.6 ms or so). Bytes from the PC wait on the host until the next batch, which takes them
// all at once; what the laptop sends during a batch leaves when the batch runs, however late
// in the batch's own time the laptop sent it.
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

class CpuBatches {
 public:
  // `every` must be above zero.
  CpuBatches(Nanos every, Nanos firstAt) : every_(every), firstAt_(firstAt) {}

  // The first batch at or after `at`: the one that takes a byte arriving at `at`.
  Nanos takesArrivalAt(Nanos at) const;
  // The batch that runs the laptop's moment `at` (none runs before `firstAt`: the first).
  Nanos runs(Nanos at) const;
  // The batch after the one that runs `at`.
  Nanos next(Nanos at) const { return runs(at) + every_; }

  Nanos every() const { return every_; }
  Nanos firstAt() const { return firstAt_; }

 private:
  Nanos every_;
  Nanos firstAt_;
};

}  // namespace vorlix::laptopsim
