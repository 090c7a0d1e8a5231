#pragma once
// The pace of a send to a laptop that holds the line with XOFF. Each pause leaves the laptop
// idle for its XON's round trip, so the best pace is the highest the laptop takes without an
// XOFF; the pace finds it from what the laptop was measured to take, not from a model of it.
// The laptop's buffer holds exactly 41 bytes at every XOFF, so
// - from one XOFF to another the laptop took exactly the bytes sent in between, over the whole
//   time, its pauses included: the delivery that pace achieved;
// - from any moment to an XOFF it took at least what was sent less 41, and less what went
//   while the XOFF was on its way: a lower bound.
// The pace cruises at the best of its recent measures. Now and then it tries a pace an eighth
// above and keeps it where the laptop took it (no XOFF while a third of the excess would have
// filled what a buffer holds) or where the window the trial ended delivered more than the
// cruise; a trial that meets an XOFF ends there, the next waits twice as long and goes half as
// far (no less than a 32nd), and none goes past halfway to it for 4 KB. Where the pauses cost
// the cruise more than a slower pace would lose, it goes down to what the laptop was measured
// to take, and back up to the pace that delivered most of late when the slower one delivers
// less. A pause much longer than the laptop needs to empty its buffer is the
// laptop's program busy elsewhere (a hold): it measures nothing and changes nothing.
// Each send starts at once, at the pace whose bytes after an XOFF fit the laptop's slack
// behind the line's latency (the slowest adapter's unless the caller knows better), and never
// goes faster.
// Pure: the caller passes every moment (nanoseconds on one steady clock, never going back).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlix {

class SendTrace;

class SendPace {
 public:
  using Nanos = std::chrono::nanoseconds;

  // The laptop's buffer when it sends XOFF: the byte that drew it is the 41st.
  static constexpr std::int64_t kQueuedAtXoff = 41;

  // The slowest adapter passes the laptop's XOFF on this late: a USB adapter's latency timer
  // flushes what it received every 16 ms.
  static constexpr Nanos kSlowestAdapter{16'000'000};

  // `lineByteTime`: one character time on the line; a send starts at `start`. `ceiling`, when
  // given, is a top pace (bytes a second) below the one the pace would take by itself.
  // `xoffLatency`: the longest the line takes to pass the laptop's XOFF on to the PC.
  SendPace(Nanos lineByteTime, Nanos start, std::optional<double> ceiling = std::nullopt,
           Nanos xoffLatency = kSlowestAdapter);

  // The pace whose bytes after an XOFF fit the laptop's slack behind `xoffLatency`, should its
  // program stop taking at once; none when the latency is 0.
  static std::optional<double> safeTop(Nanos xoffLatency);

  // Every change of pace from now on is told to `trace` (none: to no one).
  void traceTo(SendTrace* trace) { trace_ = trace; }

  // The earliest moment for the next byte.
  Nanos nextByteAt() const { return nextAt_; }
  // A byte went out at `at` (taken once the byte was handed over).
  void byteSent(Nanos at);
  // The laptop's XOFF (seen at `at`) and its XON.
  void xoff(Nanos at);
  void xon(Nanos at);

  // The most bytes handed over at one moment.
  static constexpr std::size_t kMostAtOnce = 4;
  // How many bytes go at the next moment: two (a UART's shift and holding registers), or four
  // while the far end has taken everything at the line rate for a good while (at 9600 bit/s,
  // where the top pace is the line rate), where the wake-ups are most of the send's cost and a
  // late XOFF leaves the most room.
  std::size_t bytesAtOnce() const;

  // The time between bytes now: the line's character time or longer.
  Nanos byteTime() const { return Nanos(byteTime_); }
  // The pace the send cruises at, in bytes a second (a trial goes above it).
  double cruiseRate() const { return cruise_; }
  // What the laptop was measured to take at the cruise, in bytes a second; none before the
  // first measure.
  std::optional<double> absorbedRate() const { return cruiseDelivery_; }
  bool trying() const { return trial_.has_value(); }

 private:
  // How many bytes had gone, and when.
  struct Mark {
    std::int64_t sent = 0;
    std::int64_t at = 0;
  };
  // A pace tried beside the cruise: kept only where the laptop took more with it.
  struct Trial {
    double pace = 0;
    std::int64_t sent = 0;  // bytes sent at it
    std::int64_t from = 0;  // when it began
    double keptAfter = 0;   // bytes without an XOFF that keep it
  };
  // From one XOFF to the next: the bytes sent and the time.
  struct Window {
    std::int64_t bytes = 0;
    std::int64_t nanos = 0;
    // What the laptop delivered, its pauses included.
    double delivery() const;
    // What it took while it had bytes: the time less one `latency`, the XON's way back.
    std::optional<double> taken(std::int64_t latency) const;
  };
  // A trial that met an XOFF: its pace, and the bytes sent by then.
  struct Failed {
    double pace = 0;
    std::int64_t sent = 0;
  };
  // A delivery measured, the pace that achieved it, and when (bytes sent by then).
  struct Best {
    double rate = 0;
    double pace = 0;
    std::int64_t sent = 0;
  };
  // The deliveries of the recent windows: the best of them, not the last, stands once the
  // best grows old, so that one window of long lines does not stand for the pace.
  class RecentDeliveries {
   public:
    void note(const Best& delivery, std::int64_t keptFor);
    std::optional<Best> best() const;

   private:
    static constexpr std::size_t kMost = 16;
    std::array<Best, kMost> kept_{};
    std::size_t count_ = 0;
  };
  // What an XOFF changed, put back at its XON when the pause was a hold.
  struct Before {
    double cruise = 0;
    std::optional<double> cruiseDelivery;
    std::optional<Trial> trial;
    RecentDeliveries deliveries;
    std::int64_t cruiseSent = 0;
    std::int64_t trialGap = 0;
    double trialDivisor = 0;
    std::optional<Mark> window;
    std::int64_t windowByteTime = 0;
    std::optional<Failed> metXoff;
    std::optional<double> keptUnmeasuredFrom;
    bool xoffSeen = false;
  };
  static constexpr std::size_t kMostMarks = 256;

  void setRate(double rate, Nanos at, std::string_view reason);
  void noteDelivery(double rate, double pace, Nanos at);
  void cruise(double rate, Nanos at, std::string_view reason);
  void startTrial(double pace, Nanos at, std::string_view reason);
  // `measured`: the delivery was measured over a window, and may stand as the best.
  void endTrial(bool kept, std::optional<double> delivery, Nanos at, std::string_view reason,
                bool measured = true);
  // The window that this XOFF ends, if it is long enough and ran at one pace.
  std::optional<Window> closeWindow(Nanos at);
  // The best lower bound on what the laptop took since the marks began, up to `at`.
  std::optional<double> lowerBound(Nanos at) const;
  void startMarks(Nanos at);
  double lineRate() const { return 1e9 / static_cast<double>(lineByteTime_); }
  double rateNow() const { return 1e9 / static_cast<double>(byteTime_); }

  std::int64_t lineByteTime_;
  std::int64_t xoffLatency_;
  std::int64_t byteTime_;
  Nanos nextAt_;
  SendTrace* trace_ = nullptr;
  std::int64_t sent_ = 0;

  double startRate_;
  double cruise_;
  std::optional<double> cruiseDelivery_;  // what the laptop took at the cruise, when measured
  std::optional<Trial> trial_;
  RecentDeliveries deliveries_;
  std::int64_t cruiseSent_ = 0;    // bytes at the cruise since the last XOFF or trial
  std::int64_t trialGap_;          // bytes at the cruise before the next trial above it
  double trialDivisor_;            // the next trial goes 1/trialDivisor_ above the cruise
  std::optional<Failed> metXoff_;  // the last trial that met an XOFF
  // The cruise before a trial kept without an XOFF, until a window at the cruise measures it.
  std::optional<double> keptUnmeasuredFrom_;
  bool xoffSeen_ = false;

  // The window from the last XOFF, at one pace (none after a hold or a change of pace, until
  // the next XOFF).
  std::optional<Mark> window_;
  std::int64_t windowByteTime_ = 0;
  std::optional<Mark> lastXoff_;  // none after a hold
  // Marks since the send began or the last XON: the laptop's buffer held at least nothing at
  // each of them.
  std::vector<Mark> marks_;
  std::int64_t markEvery_ = 0;
  std::int64_t marksFrom_ = 0;  // sent_ when the marks began

  std::optional<Before> beforeXoff_;
  Nanos xoffAt_{};
  bool gateClosed_ = false;
};

}  // namespace vorlix
