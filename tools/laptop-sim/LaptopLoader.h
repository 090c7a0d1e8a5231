#pragma once
// The laptop's receive side while its BASIC or TEXT loads from COM:. Bytes arriving on the
// line go into a 64-byte buffer; the loading program takes one byte every `takeTime` while the
// buffer holds any, and after taking a CR it stops for `linePause` more, and for
// `linePausePerByte` more for each byte of that line (BASIC storing the line it has read; the
// line runs from the byte after the last CR to this one, counted as 10 to 250 bytes).
// When a byte arrives with 40 or more queued the laptop owes the PC one XOFF (only one until
// the matching XON), so the buffer holds 41 at every XOFF; when a take leaves fewer than 3
// queued after an XOFF it owes an XON (counted once the byte has left: the firmware's XON
// leaves at most 2 behind it). A byte that arrives with 64 queued is lost and counted.
// The program may stop taking for a while at the arrivals its `holds` name. With `opensAfter`
// N it has not opened COM: yet: bytes fill the buffer (and may draw the XOFF) but nothing is
// taken, and when the N-th has arrived the open empties the buffer and keeps the XOFF mark.
// With `opensWhenTold` the same open comes only when the caller asks for it (`openNow`).
// By default 17 and 19 never reach the buffer (flow control for the laptop's own sending) and
// the load ends when the program takes the byte 26, which is not stored; bytes after it are
// ignored. In raw mode every byte is data and only the caller ends the load (`finish`).
// Calls take model times that must never go back.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "laptop-sim/HoldPlan.h"
#include "laptop-sim/SimTime.h"
#include "laptop-sim/TextLoadFilter.h"

namespace vorlix::laptopsim {

struct LoaderSettings {
  bool raw = false;            // keep 17, 19 and 26 as data
  bool textLoad = false;       // pass what is taken through TEXT Load's line-end handling
  Nanos takeTime{};            // the loading program's time per byte
  Nanos linePause{};           // its time for each line, after the CR
  HoldPlan holds{};            // when it stops taking for a while
  std::size_t opensAfter = 0;  // it opens COM: once this many bytes have arrived; 0: before
  Nanos linePausePerByte{};    // more for each byte of that line
  bool opensWhenTold = false;  // it opens COM: only at openNow() (or at opensAfter, if set)
};

struct LoadCounts {
  std::size_t received = 0;     // bytes that arrived before the load ended
  std::size_t loaded = 0;       // bytes stored (after TEXT Load's changes)
  std::size_t lost = 0;         // bytes that met a full buffer after the open
  std::size_t flowIgnored = 0;  // 17 and 19 kept out of the buffer after the open
  std::size_t beforeOpen = 0;   // bytes that arrived before the open: lost to the load
  std::size_t xoffSent = 0;
  std::size_t xonSent = 0;
  std::size_t mostAfterXoff = 0;  // the most bytes that arrived after one XOFF, before its XON
  std::size_t taken = 0;          // bytes the program took (the 26 included)
  Nanos busy{};                   // the program's own time for them
  std::size_t holds = 0;
  std::size_t arrivedAfterHold = 0;  // bytes that arrived after the end of the last hold
  Nanos afterHoldSpan{};             // from that end to the last of them
};

// A byte for the PC and the moment the laptop sent it.
struct TimedSignal {
  char byte;
  Nanos at;
};

class LaptopLoader {
 public:
  static constexpr std::size_t kBufferSize = 64;
  static constexpr std::size_t kXoffLevel = 40;
  static constexpr std::size_t kXonLevel = 3;
  // The line lengths the storing time follows.
  static constexpr std::size_t kShortestLine = 10;
  static constexpr std::size_t kLongestLine = 250;

  explicit LaptopLoader(LoaderSettings settings);

  // A byte arrives at `arrival`; the program's takes up to that moment happen first.
  void feed(std::uint8_t byte, Nanos arrival);
  // The program takes what it can up to `now`.
  void drainUntil(Nanos now);
  // The program opens COM: at `at` (nothing when it has already).
  void openNow(Nanos at);
  // The line has gone for good: the program takes everything still queued at its own pace
  // (it may still meet a 26 there and end).
  void finish();

  // When the program takes its next byte; nothing while the buffer is empty or after the end.
  std::optional<Nanos> nextTake() const;
  // XOFF and XON bytes owed to the PC, oldest first; taking them empties the list.
  std::string takeSignals();
  // The same with the moment each was sent.
  std::vector<TimedSignal> takeTimedSignals();
  // Bytes stored since the last call.
  std::string takeLoaded();

  bool ended() const { return ended_; }
  bool opened() const { return opened_; }
  // An XOFF has gone to the PC and its XON not yet.
  bool xoffStanding() const { return xoffOutstanding_; }
  std::size_t queued() const { return queue_.size(); }
  const LoadCounts& counts() const { return counts_; }
  std::optional<Nanos> firstArrival() const { return firstArrival_; }
  // The model time of the last arrival or take.
  std::optional<Nanos> lastActivity() const { return lastActivity_; }
  // When the last hold ended (or ends); none before the first.
  std::optional<Nanos> lastHoldEnd() const { return lastHoldEnd_; }

 private:
  void store(std::uint8_t byte, Nanos arrival);
  void open(Nanos at);
  void hold(Nanos from, Nanos length);
  void takeOne();
  void noteActivity(Nanos at);
  void signal(char byte, Nanos at);
  Nanos timeFor(std::uint8_t byte);

  LoaderSettings settings_;
  TextLoadFilter textFilter_;
  std::deque<std::uint8_t> queue_;
  Nanos freeAt_ = Nanos::min();  // the program is ready for its next byte from then on
  bool xoffOutstanding_ = false;
  bool opened_;
  bool ended_ = false;
  std::size_t afterXoff_ = 0;
  std::size_t lineBytes_ = 0;  // taken since the last CR
  std::vector<TimedSignal> signals_;
  std::string loaded_;
  LoadCounts counts_;
  std::optional<Nanos> firstArrival_;
  std::optional<Nanos> lastActivity_;
  std::optional<Nanos> lastHoldEnd_;
};

}  // namespace vorlix::laptopsim
