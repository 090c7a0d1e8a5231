#pragma once
// The pace of a send to a laptop that holds the line with XOFF. A laptop whose program takes
// bytes more slowly than the line brings them fills its small buffer and sends XOFF; each pause
// leaves it idle for the round trip of its XON, and behind an adapter's latency a pause risks an
// overrun. So the pace follows what the laptop absorbs, measured between two XOFFs: at every
// XOFF its buffer holds exactly 41 bytes, so the bytes sent from one XOFF to the next, over the
// time between them, are what it took in that time, idle moments included. A pause far longer
// than draining the buffer needs is the laptop holding the line (its program busy elsewhere):
// that hold is left out of the measure, so no pause of any length can slow the rest of a send.
// Several windows make one estimate; the pace goes a little below it, and while no XOFF comes
// it climbs back gently, never above the line rate. Each send starts at the line rate.
// Pure: the caller passes every moment (nanoseconds on one steady clock, never going back).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vorlix {

class SendPace {
 public:
  using Nanos = std::chrono::nanoseconds;

  // The laptop's buffer when it sends XOFF: the byte that drew it is the 41st.
  static constexpr std::int64_t kQueuedAtXoff = 41;
  // From its XON (fewer than 3 left) to its next XOFF the buffer rises by this many bytes.
  static constexpr std::int64_t kRiseAfterXon = 39;
  // The most it drains in one pause: the 41 and the 23 that still fit after them, less the 2
  // left at its XON.
  static constexpr std::int64_t kMostDrainedInPause = 62;

  // `lineByteTime`: one character time on the line; a send starts at that pace at `start`.
  SendPace(Nanos lineByteTime, Nanos start);

  // The earliest moment for the next byte.
  Nanos nextByteAt() const { return nextAt_; }
  // A byte went out at `at` (taken once the byte was handed over).
  void byteSent(Nanos at);
  // The laptop's XOFF (seen at `at`) and its XON.
  void xoff(Nanos at);
  void xon(Nanos at);

  // The time between bytes now: the line's character time or longer.
  Nanos byteTime() const { return Nanos(byteTime_); }
  // What the laptop absorbs, in bytes a second, as measured so far; none before a measure.
  std::optional<double> absorbedRate() const;

 private:
  struct Window {
    std::int64_t bytes = 0;
    std::int64_t nanos = 0;
  };
  struct Measure {
    Window absorbed;
    bool laptopBound = false;  // the laptop, not the pace, set the rate of the window
  };
  static constexpr std::size_t kWindowsKept = 8;

  // What the window that the XOFF at `at` closes measures, if anything.
  std::optional<Measure> closedWindow(Nanos at) const;
  void remember(Window window);
  // Nanoseconds a byte over the most recent windows; none before the first.
  std::optional<std::int64_t> measuredByteTime() const;

  std::int64_t lineByteTime_;
  std::int64_t byteTime_;
  Nanos nextAt_;
  std::optional<Nanos> firstByteAt_;
  std::optional<Nanos> lastXoff_;
  std::optional<Nanos> lastXon_;
  std::int64_t sentSinceXoff_ = 0;  // since the first byte before the first XOFF
  std::array<Window, kWindowsKept> windows_{};
  std::size_t windowCount_ = 0;  // the newest is windows_[(windowCount_ - 1) % kWindowsKept]
};

}  // namespace vorlix
