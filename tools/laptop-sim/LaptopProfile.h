#pragma once
// Named laptops for a load: how the loading program takes bytes and what stands between it and
// the PC. One table holds them all (laptopProfiles()); laptop-sim's --profile picks one by name,
// and code on virtual time makes a LoadSession from one:
//
//   const LaptopProfile& basic = *findLaptopProfile("firmware-basic");
//   LoadSession session(basic.loadSettings({.bitsPerSecond = 19200, .seed = 7}));
//
// The firmware-* laptops are the firmware as VirtualT runs it: their programs and the
// emulator's 25.6 ms batches together reproduce what it was measured to do. The others are the
// same programs on a laptop that runs all the time, with one trouble each.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "laptop-sim/HoldPlan.h"
#include "laptop-sim/LoadSession.h"
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

// One load of a profile: the line and what is random about it.
struct ProfileRun {
  long bitsPerSecond = 19200;  // the speed the firmware's figures were measured at
  std::uint64_t seed = 0;      // another seed, another run (batch phase, random holds)
  Nanos start{};               // the model time the load begins
};

struct LaptopProfile {
  std::string_view name;
  std::string_view about;               // one line for the help
  Nanos takeTime{};                     // the program's time per byte
  Nanos linePause{};                    // and after each CR
  Nanos linePausePerByte{};             // and for each byte of that line, at its CR
  bool textLoad = false;                // TEXT's line-end handling of what is stored
  std::optional<Nanos> batchEvery{};    // an emulator runs the laptop in batches this far apart
  Nanos xonDelay{};                     // each XON leaves this late
  std::optional<RandomHolds> holds{};   // the program stops at random (the run's seed picks where)
  std::optional<Nanos> latencyTimer{};  // XOFF and XON pass a USB adapter's timer at its ticks

  // The settings of a load of this laptop; the caller may change any of them after.
  LoadSettings loadSettings(const ProfileRun& run) const;
};

std::span<const LaptopProfile> laptopProfiles();
// None for a name not in the table.
const LaptopProfile* findLaptopProfile(std::string_view name);

}  // namespace vorlix::laptopsim
