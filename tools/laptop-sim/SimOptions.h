#pragma once
// The command line of laptop-sim: options (anywhere) and a list of transfers run in order,
// "save FILE" (the laptop sends FILE) and "load" (the laptop loads what the PC sends). A
// parse error gives a message for the user (naming the option) and no options.
#include <optional>
#include <string>
#include <vector>

#include "laptop-sim/HoldPlan.h"
#include "laptop-sim/LaptopProfile.h"
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

enum class ActionKind { Save, Load };

// How the loading program takes bytes: at one rate (--drain), or like BASIC's LOAD (a line at a
// time, storing each at its CR) or TEXT's (a steady rate).
enum class DrainProfile { Basic, Text };

struct Action {
  ActionKind kind;
  std::string file;  // the file a save sends
};

struct SimOptions {
  long speed = 9600;          // line speed in bit/s; 10 bits per byte
  std::optional<long> rate;   // save at this many bytes/s in bursts, instead of the line rate
  long lag = 0;               // bytes a save still sends after an XOFF
  bool sendEof = true;        // a save ends with the byte 26
  bool startNow = false;      // a save starts without waiting for Enter or SIGUSR1
  std::optional<long> drain;  // bytes/s the loading program takes; default the line rate
  std::optional<DrainProfile> drainProfile;  // instead of --drain
  const LaptopProfile* profile = nullptr;    // a named laptop, instead of either
  long seed = 0;                             // what is random in a run follows from it
  long latencyMs = 0;                        // a load's XOFF and XON reach the PC this late
  long latencyTimerMs = 0;  // ... and then only at the multiples of this from the load's start
  std::vector<Hold> holds;  // a load's program stops taking once so many bytes have arrived
  std::optional<PeriodicHold> holdEvery;  // ... and after every so many
  std::optional<RandomHolds> holdRandom;  // ... and at random, one arrival in so many
  std::optional<long> xonDelayMs;         // a load's XON leaves this late
  long opensAfter = 0;          // a load's program opens COM: only once this many have arrived
  bool opensWhenTold = false;   // ... or only on Enter or SIGUSR1
  bool raw = false;             // a load keeps 17, 19 and 26 and ends only on a quiet line
  std::optional<long> quietMs;  // a load ends after this long without a byte
  bool textLoad = false;        // a load turns a lone CR into CR LF, drops NUL and DEL
  std::string out;              // where a load's bytes go; empty: nowhere
  long repeat = 1;              // times to run the transfers; 0: until SIGTERM
  std::string link;             // a symlink to the pty's path; empty: none
  std::vector<Action> actions;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  std::optional<SimOptions> options;
  std::string error;
};

ParsedOptions parseSimOptions(const std::vector<std::string>& args);
// The first line of the help, which also follows a usage error.
std::string simUsageLine();
std::string simUsage();

// A raw load without --quiet-ms ends after this long without a byte.
inline constexpr long kRawQuietMs = 1000;

Nanos lineByteTime(const SimOptions& options);
Nanos saveByteTime(const SimOptions& options);
Nanos takeTime(const SimOptions& options);
// The loading program's pause after each CR.
Nanos linePause(const SimOptions& options);
std::optional<Nanos> quietTime(const SimOptions& options);
HoldPlan holdPlan(const SimOptions& options);
std::optional<Nanos> latencyTimer(const SimOptions& options);
// The file the `number`-th load of a run (from 1) writes: --out itself, then --out.2, --out.3...
std::string loadOutputPath(const std::string& out, long number);

}  // namespace vorlix::laptopsim
