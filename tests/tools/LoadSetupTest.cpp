#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "laptop-sim/LoadSetup.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

SimOptions parsed(const std::vector<std::string>& args) {
  const ParsedOptions result = parseSimOptions(args);
  EXPECT_TRUE(result.options) << result.error;
  return result.options.value_or(SimOptions{});
}

TEST(LoadSetup, WithoutAProfileTheDrainOptionsMakeTheLaptopAsBefore) {
  const SimOptions o = parsed({"--speed", "19200", "--drain-profile", "basic", "--latency", "8",
                               "--latency-timer", "16", "--hold", "10:20", "--hold-every", "100:30",
                               "--opens-after", "5", "--quiet-ms", "40", "--raw", "load"});
  const LoadSettings s = loadSettingsFor(o, 1, milliseconds(3));
  EXPECT_EQ(s.loader.takeTime, microseconds(300));
  EXPECT_EQ(s.loader.linePause, microseconds(26'600));
  EXPECT_EQ(s.loader.linePausePerByte, Nanos{});
  EXPECT_FALSE(s.loader.textLoad);
  EXPECT_TRUE(s.loader.raw);
  EXPECT_EQ(s.loader.holds.after(10), milliseconds(20));
  EXPECT_EQ(s.loader.holds.after(200), milliseconds(30));
  EXPECT_FALSE(s.loader.holds.random());
  EXPECT_EQ(s.loader.opensAfter, 5u);
  EXPECT_EQ(s.byteTime, byteTimeAt(19200));
  EXPECT_EQ(s.quiet, milliseconds(40));
  EXPECT_EQ(s.latency, milliseconds(8));
  EXPECT_EQ(s.latencyTimer, milliseconds(16));
  EXPECT_EQ(s.start, milliseconds(3));
  EXPECT_EQ(s.xonDelay, Nanos{});
  EXPECT_FALSE(s.batches);

  const LoadSettings plain = loadSettingsFor(parsed({"load"}), 1, Nanos{});
  EXPECT_EQ(plain.loader.takeTime, byteTimeAt(9600)) << "the line rate";
  EXPECT_EQ(plain.latencyTimer, std::nullopt);
  EXPECT_TRUE(plain.loader.holds.empty());
}

TEST(LoadSetup, AProfileGivesTheLaptopAndTheOtherOptionsGoOnTop) {
  const SimOptions o =
      parsed({"--speed", "19200", "--profile", "firmware-basic", "--seed", "9", "--hold", "10:20",
              "--hold-random", "500:40", "--xon-delay", "3", "--latency", "2", "load"});
  const LoadSettings s = loadSettingsFor(o, 1, milliseconds(100));
  const LaptopProfile& basic = *findLaptopProfile("firmware-basic");
  EXPECT_EQ(s.loader.takeTime, basic.takeTime);
  EXPECT_EQ(s.loader.linePause, basic.linePause);
  ASSERT_TRUE(s.batches);
  EXPECT_EQ(s.batches->every(), *basic.batchEvery);
  EXPECT_EQ(s.batches->firstAt(),
            basic.loadSettings({.seed = 9, .start = milliseconds(100)}).batches->firstAt());
  EXPECT_EQ(s.loader.holds.after(10), milliseconds(20));
  ASSERT_TRUE(s.loader.holds.random());
  EXPECT_EQ(s.loader.holds.random()->oneIn, 500u);
  EXPECT_EQ(s.xonDelay, milliseconds(3));
  EXPECT_EQ(s.latency, milliseconds(2));
  EXPECT_EQ(s.byteTime, byteTimeAt(19200));

  // The profile's own trouble stays unless an option replaces it.
  const LoadSettings usb = loadSettingsFor(parsed({"--profile", "basic-usb", "load"}), 1, {});
  EXPECT_EQ(usb.latencyTimer, milliseconds(16));
  const LoadSettings usb4 =
      loadSettingsFor(parsed({"--profile", "basic-usb", "--latency-timer", "4", "load"}), 1, {});
  EXPECT_EQ(usb4.latencyTimer, milliseconds(4));
  EXPECT_EQ(loadSettingsFor(parsed({"--profile", "late-xon", "load"}), 1, {}).xonDelay,
            milliseconds(20));
  EXPECT_TRUE(loadSettingsFor(parsed({"--profile", "text", "load"}), 1, {}).loader.textLoad);
}

TEST(LoadSetup, EachLoadOfARunHasASeedOfItsOwnThatFollowsFromTheRunsSeed) {
  const SimOptions o = parsed({"--profile", "firmware-text", "--seed", "40", "load", "load"});
  EXPECT_EQ(loadSeed(o, 1), 40u);
  EXPECT_EQ(loadSeed(o, 2), 41u);
  EXPECT_EQ(loadSeed(parsed({"load"}), 1), 0u) << "no --seed: 0";
  std::vector<Nanos> phases;
  for (long number = 1; number <= 5; ++number) {
    phases.push_back(loadSettingsFor(o, number, Nanos{}).batches->firstAt());
    EXPECT_EQ(phases.back(), loadSettingsFor(o, number, Nanos{}).batches->firstAt());
  }
  std::sort(phases.begin(), phases.end());
  EXPECT_EQ(std::unique(phases.begin(), phases.end()), phases.end()) << "five loads, five phases";
}

}  // namespace
}  // namespace vorlix::laptopsim
