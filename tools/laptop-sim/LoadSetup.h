#pragma once
// The laptop of a load, from laptop-sim's command line: the --profile named (or the program
// that --drain or --drain-profile describe), with the other options on top of it.
#include <cstdint>

#include "laptop-sim/LaptopProfile.h"
#include "laptop-sim/LoadSession.h"
#include "laptop-sim/SimOptions.h"

namespace vorlix::laptopsim {

// The laptop the options describe, before the options that a profile does not hold.
LaptopProfile chosenLaptop(const SimOptions& options);
// The seed of the `number`-th load of a run (from 1): each load of a run has its own.
std::uint64_t loadSeed(const SimOptions& options, long number);
// The settings of the `number`-th load of a run, which starts at `start`.
LoadSettings loadSettingsFor(const SimOptions& options, long number, Nanos start);

}  // namespace vorlix::laptopsim
