/*
 * Checks the text of a summary: each add call gives one "name: value" line, in call order. Seconds
 * get three decimals and rates one, so 3000 in 1.6 s reads 1875.0.
 */
#include <gtest/gtest.h>

#include "laptop-sim/TransferSummary.h"

namespace vorlix::laptopsim {
namespace {

TEST(TransferSummary, OneKeyValueLineEachInOrder) {
  TransferSummary summary;
  summary.add("transfer", "load");
  summary.addCount("bytes_lost", 12);
  summary.addSeconds("elapsed_seconds", std::chrono::milliseconds(1500));
  summary.addRate("rate", 3000, std::chrono::milliseconds(1600));
  // A rate over no time comes out as 0.0 instead of dividing by zero.
  summary.addRate("idle_rate", 5, Nanos{0});
  EXPECT_EQ(summary.text(),
            "transfer: load\n"
            "bytes_lost: 12\n"
            "elapsed_seconds: 1.500\n"
            "rate: 1875.0\n"
            "idle_rate: 0.0\n");
}

}  // namespace
}  // namespace vorlix::laptopsim
