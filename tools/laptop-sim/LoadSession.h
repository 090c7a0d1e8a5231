#pragma once
// One load as the laptop sees it: bytes read from the PC go onto a modelled line at the line
// rate, reach the LaptopLoader at their arrival times, and the loader's XOFF and XON go back.
// The load is over when the program takes the byte 26, when the line has been quiet for the
// chosen time (if a quiet time is set), when the caller stops it, or once the line has run
// empty after the caller asked for that. A line is quiet while no XOFF stands, from the latest
// of its last byte, the end of the program's last hold and the moment the last XON reached the
// PC: a held or paused PC is not a PC that has finished.
// With `batches` the laptop is an emulator's that runs in batches (see CpuBatches): a byte that
// arrives waits for the next batch, and the program's takes are done a batch at a time, so its
// XOFF and XON leave when their batch runs.
// Model times must never go back.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "laptop-sim/CpuBatches.h"
#include "laptop-sim/LaptopLoader.h"
#include "laptop-sim/LinePacer.h"
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

struct LoadSettings {
  LoaderSettings loader;
  Nanos byteTime{};            // line time of one byte
  std::optional<Nanos> quiet;  // end after this long without a byte; none: never
  Nanos latency{};             // from the laptop's XOFF or XON to the PC
  // The laptop's XOFF and XON reach the PC only at the ticks of an adapter's latency timer,
  // every this long from `start` (after `latency`, if both are set); none: no timer.
  std::optional<Nanos> latencyTimer;
  Nanos start{};     // the model time the load began
  Nanos xonDelay{};  // an XON leaves this much later than it is owed (after it, nothing overtakes)
  std::optional<CpuBatches> batches;  // none: the laptop runs all the time
};

enum class LoadEnd { Running, EndOfFile, Quiet, Stopped, Finished };

class LoadSession {
 public:
  explicit LoadSession(LoadSettings settings);

  // Bytes read from the PC at `readTime`; ignored once the load is over.
  void lineRead(std::string_view bytes, Nanos readTime);
  // Lets arrivals and the program's takes happen up to `now`, and sees whether the load ended.
  void advance(Nanos now);
  // The loading program opens COM: now, after what has arrived by `now` (see LaptopLoader).
  void open(Nanos now);
  // Ends the load now: what has arrived by `now` counts, the rest of the line is dropped, and
  // the program takes what is queued.
  void stop(Nanos now);
  // Ends the load at the first advance() that finds every byte read so far arrived: nothing on
  // the line is lost, and the program takes what is queued.
  void finishOnceArrived() { finishOnceArrived_ = true; }

  // The next moment something happens (an arrival, a take, the quiet end); none when nothing
  // is pending or the load is over.
  std::optional<Nanos> nextEvent() const;
  // XOFF and XON to send to the PC by `now`, oldest first (all of them without a moment).
  // Those owed when the load ended are still given, at their time; the takes after the end
  // owe nothing.
  std::string takeSignals(std::optional<Nanos> now = std::nullopt);
  // When the next signal still on its way to the PC is due; none when none is.
  std::optional<Nanos> nextSignalDue() const;
  std::string takeLoaded() { return loader_.takeLoaded(); }

  LoadEnd end() const { return end_; }
  bool over() const { return end_ != LoadEnd::Running; }
  const LaptopLoader& loader() const { return loader_; }

 private:
  void arriveUntil(Nanos now);
  void finishWith(LoadEnd end);
  void delaySignals();
  Nanos reachesPc(const TimedSignal& signal) const;
  // The laptop's takes have been done up to here: the end of the current batch, or `now`.
  Nanos takesDoneBy(Nanos now) const;
  std::optional<Nanos> quietEndsAt() const;

  LoadSettings settings_;
  LinePacer pacer_;
  LaptopLoader loader_;
  std::deque<std::pair<std::uint8_t, Nanos>> line_;
  std::optional<Nanos> lastArrival_;    // of the last byte put on the line
  std::deque<TimedSignal> onTheirWay_;  // signals for the PC with the moment they reach it
  std::optional<Nanos> lastXonAtPc_;
  LoadEnd end_ = LoadEnd::Running;
  bool finishOnceArrived_ = false;
};

}  // namespace vorlix::laptopsim
