#include "laptop-sim/LoadSetup.h"

#include <chrono>

namespace vorlix::laptopsim {

LaptopProfile chosenLaptop(const SimOptions& options) {
  LaptopProfile laptop;
  if (options.profile) {
    laptop = *options.profile;
  } else {
    laptop.takeTime = takeTime(options);
    laptop.linePause = linePause(options);
  }
  laptop.textLoad = laptop.textLoad || options.textLoad;
  if (options.holdRandom) laptop.holds = options.holdRandom;
  if (options.xonDelayMs) laptop.xonDelay = std::chrono::milliseconds(*options.xonDelayMs);
  if (options.latencyTimerMs > 0) laptop.latencyTimer = latencyTimer(options);
  return laptop;
}

std::uint64_t loadSeed(const SimOptions& options, long number) {
  return static_cast<std::uint64_t>(options.seed) + static_cast<std::uint64_t>(number - 1);
}

LoadSettings loadSettingsFor(const SimOptions& options, long number, Nanos start) {
  LoadSettings settings = chosenLaptop(options).loadSettings(
      {.bitsPerSecond = options.speed, .seed = loadSeed(options, number), .start = start});
  settings.loader.raw = options.raw;
  settings.loader.holds =
      HoldPlan(options.holds, options.holdEvery, settings.loader.holds.random());
  settings.loader.opensAfter = static_cast<std::size_t>(options.opensAfter);
  settings.loader.opensWhenTold = options.opensWhenTold;
  settings.quiet = quietTime(options);
  settings.latency = std::chrono::milliseconds(options.latencyMs);
  return settings;
}

}  // namespace vorlix::laptopsim
