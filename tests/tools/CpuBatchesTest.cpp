#include <gtest/gtest.h>

#include "laptop-sim/CpuBatches.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

struct BatchCase {
  long atMs;
  long takesArrivalMs;  // the batch that takes a byte arriving then
  long runsMs;          // the batch that runs the laptop's moment then
};

// Batches every 25 ms from 10 ms on: 10, 35, 60, ...
TEST(CpuBatches, AnArrivalWaitsForTheNextBatchAndAMomentRunsInItsOwn) {
  const CpuBatches batches(milliseconds(25), milliseconds(10));
  const BatchCase cases[] = {{0, 10, 10},  {10, 10, 10}, {11, 35, 10}, {34, 35, 10},
                             {35, 35, 35}, {36, 60, 35}, {59, 60, 35}, {1010, 1010, 1010}};
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.atMs);
    EXPECT_EQ(batches.takesArrivalAt(milliseconds(c.atMs)), milliseconds(c.takesArrivalMs));
    EXPECT_EQ(batches.runs(milliseconds(c.atMs)), milliseconds(c.runsMs));
    EXPECT_EQ(batches.next(milliseconds(c.atMs)), milliseconds(c.runsMs + 25));
  }
}

}  // namespace
}  // namespace vorlix::laptopsim
