#pragma once
// The send's pace judged over many far ends on virtual time: every cell is one laptop-sim
// profile, program, adapter latency, pattern of holds and line speed. In each cell the send's
// own writer (FlowSender and its pace) loads the program into laptop-sim's loading laptop, and
// so do plain senders that mind XOFF before every byte: one at the line rate, and fixed paces
// swept over the speeds a user could choose. The fixed paces that count are those that load
// the program whole in the cell and behind 16 ms too: the PC cannot see the latency, so a
// user's fixed pace has to survive the longest an adapter takes.
// A profile is a function that sets up the laptop's side for a speed: laptop-sim's profiles
// plug in there (standardProfiles lists those built from its drains).
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "laptop-sim/LoadSession.h"
#include "serial/SendTrace.h"

namespace vorlix::testsupport::pacematrix {

using Nanos = std::chrono::nanoseconds;

struct Profile {
  std::string name;
  // Sets the loading program's side (its drain, its pauses) for a line of `bitsPerSecond`.
  std::function<void(laptopsim::LoadSettings&, long bitsPerSecond)> configure;
  // Whether it loads the program of that name (none: every program).
  std::function<bool(const std::string& program)> loads;
  // Whether the cells' holds and latencies apply (a laptop with its own adapter or emulator
  // batches takes the cells without them only).
  bool holdsAndLatencies = true;
};

struct Program {
  std::string name;
  std::string text;  // what is loaded, without the closing byte 26
};

struct Latency {
  std::string name;
  Nanos fixed{};
  std::optional<Nanos> timer;  // the adapter's latency timer ticks every this long
};

struct Holds {
  std::string name;
  // The holds of a load of `size` bytes.
  std::function<laptopsim::HoldPlan(std::size_t size)> plan;
};

struct Axes {
  std::vector<Profile> profiles;
  std::vector<Program> programs;
  std::vector<Latency> latencies;
  std::vector<Holds> holds;
  std::vector<long> speeds;
};

// laptop-sim's BASIC and TEXT drains. BASIC loads programs, TEXT every kind of text: with
// laptop-sim's pause of one length for every line, BASIC would take a document's long lines
// faster than the line brings them.
std::vector<Profile> standardProfiles();
// Every laptop of laptop-sim's profile table (LaptopProfile.h), with a cell's latency and holds
// on top of its own. The firmware as VirtualT runs it (in 25.6 ms batches, which delay each
// XOFF by up to a batch) and the laptop behind its own adapter take only the cells without
// holds and latency: the traces they reproduce had neither, and a hold behind both delays
// would meet a slack no PC-side pace can know.
std::vector<Profile> laptopSimProfiles();
// Lines of one length, lines of 20 to 75 bytes, a long TEXT document; about `size` bytes each.
std::vector<Program> standardPrograms(std::size_t size);
std::vector<Latency> standardLatencies();
std::vector<Holds> standardHolds();
Axes standardAxes(std::size_t programSize);

struct Load {
  std::size_t bytes = 0;
  double seconds = 0;  // from the first byte sent to the laptop's last take
  std::size_t lost = 0;
  bool whole = false;  // the laptop stored exactly the program
  std::size_t xoffs = 0;
  double rate() const { return seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0; }
};

struct CellResult {
  std::string name;
  Load vorlix;
  Load lineRate;
  std::optional<double> bestPace;  // the fixed pace (B/s) that loaded fastest, whole
  Load bestFixed;
  // The top pace vorlix may take in the cell: what the slack holds behind the latency it was
  // told, or the line rate. A fixed pace above it stays whole only on a laptop that never
  // stops taking while the bytes come fastest; on one that does it loses bytes.
  double vorlixTop = 0;
  // The fixed pace no faster than that top that loaded fastest, whole.
  std::optional<double> bestPaceWithinTop;
  Load bestFixedWithinTop;
  // Whether the best fixed pace went no faster than that top: the two bests are one.
  bool withinTop() const { return bestPace && *bestPace <= vorlixTop; }
  double lineRatePace = 0;  // the line rate, B/s
  // Whether the line-rate sender went no faster than that top.
  bool lineRateWithinTop() const { return lineRatePace <= vorlixTop; }
  // vorlix's time against the best fixed pace's (1 is as fast).
  double share() const;
  // ... against the best fixed pace's within the top.
  double shareWithinTop() const;
  // ... and against the line-rate sender's.
  double shareOfLineRate() const;
};

// The latency vorlix is told in a cell: the fixed delay and one tick of the adapter's timer; its
// own bound behind an emulator's batches, whose delay no user knows.
Nanos toldLatency(const laptopsim::LoadSettings& settings);
// One load of `program` by vorlix's send (its trace to `trace` when one is given), told the
// cell's latency as a user who knows the adapter tells it.
Load loadByVorlix(const laptopsim::LoadSettings& settings, long bitsPerSecond,
                  const std::string& program, SendTrace* trace = nullptr);
// One load by a plain sender at `pace` bytes a second that minds XOFF before every byte.
Load loadAtFixedPace(const laptopsim::LoadSettings& settings, double pace,
                     const std::string& program, SendTrace* trace = nullptr);

// The laptop's side of one cell.
laptopsim::LoadSettings cellSettings(const Profile& profile, const Latency& latency,
                                     const Holds& holds, long bitsPerSecond,
                                     std::size_t programSize);

// Every cell of the axes, on up to `threads` threads.
std::vector<CellResult> runMatrix(const Axes& axes, unsigned threads);

// The table, one line a cell.
std::string table(const std::vector<CellResult>& cells);
// The cell with the least share of its best fixed pace.
const CellResult& worstCell(const std::vector<CellResult>& cells);
// The cell with the least share of its best fixed pace within vorlix's top.
const CellResult& worstCellWithinTop(const std::vector<CellResult>& cells);

}  // namespace vorlix::testsupport::pacematrix
