#pragma once
// A command's progress on standard error: while it is a terminal, one line redrawn in place at
// most 10 times a second (and at once when a hold by the laptop begins or ends); at the end
// the line is cleared and the summary written, on a terminal or not. Quiet: nothing but the
// summary of a transfer that failed.
#include <chrono>

#include "commands/CommandStreams.h"
#include "commands/TransferReport.h"

namespace vorlix {

class TransferProgress {
 public:
  using Nanos = std::chrono::nanoseconds;
  static constexpr Nanos kRedrawInterval = std::chrono::milliseconds(100);

  TransferProgress(StatusOutput& output, CommandKind kind, bool quiet);

  void setTotal(std::optional<std::int64_t> total) { figures_.total = total; }
  // The most bytes a second the line carries: no rate shown is above it.
  void setLineRate(std::int64_t bytesPerSecond) { figures_.lineRate = bytesPerSecond; }
  // The transfer's first byte goes (or came) at `now`: the time counts from there.
  void begin(Nanos now) {
    if (!firstAt_) firstAt_ = now;
  }
  // `bytes` so far at `now`; without begin, the time counts from the first call with bytes.
  void update(Nanos now, std::int64_t bytes, std::int64_t pauses = 0);
  void setHeld(Nanos now, bool held);
  // The count after bytes taken at the very end (after a stop), with the time kept.
  void countLate(std::int64_t bytes) { figures_.bytes = bytes; }
  // A receive whose write fell short: how many of its bytes the file (or output) holds.
  void countWritten(std::int64_t bytes) { figures_.written = bytes; }
  // A line of its own among the progress (not when quiet): the progress line is cleared for it
  // and drawn again below it.
  void note(Nanos now, const std::string& line);
  bool live() const { return live_; }
  bool quiet() const { return quiet_; }
  // When a change not drawn yet is due to be drawn (by the next update); Nanos::max() when
  // there is none.
  Nanos nextRedraw() const;
  // Clears the line and writes the summary.
  void finish(TransferEnd end);

  const TransferFigures& figures() const { return figures_; }

 private:
  void draw(Nanos now);

  StatusOutput& output_;
  bool quiet_;
  bool live_;  // a line redrawn in place
  TransferFigures figures_;
  std::optional<Nanos> firstAt_;
  std::optional<Nanos> drawnAt_;
  bool drawn_ = false;
  bool pending_ = false;  // a change not drawn yet
  bool finished_ = false;
};

}  // namespace vorlix
