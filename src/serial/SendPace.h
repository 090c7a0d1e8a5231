#pragma once
// The pace of a send to a laptop that holds the line with XOFF. A laptop whose program takes
// bytes more slowly than the line brings them fills its small buffer and sends XOFF; each pause
// leaves it idle for the round trip of its XON, and behind an adapter's latency a pause risks an
// overrun. So the pace follows what the laptop's program takes, measured at each XOFF from what
// the PC sent since the laptop's XON: its buffer rose from nearly empty to exactly 41 bytes, so
// over the stretch that filled it the laptop took what was sent less that rise. The stretch
// that shows the highest rate is the one in which the buffer filled (before it the pace may have
// been below the laptop's rate, and the laptop idle). Only time after the XON counts: a pause
// of any length, the laptop's program busy elsewhere, never slows the rest of a send, and the
// measure at an XOFF that began such a hold is dropped at its XON. Several
// XOFFs make one estimate; the pace goes a little below it, and while no XOFF comes it climbs
// back, never above the line rate. Each send starts at the line rate.
// Pure: the caller passes every moment (nanoseconds on one steady clock, never going back).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlix {

class SendPace {
 public:
  using Nanos = std::chrono::nanoseconds;

  // The laptop's buffer when it sends XOFF: the byte that drew it is the 41st.
  static constexpr std::int64_t kQueuedAtXoff = 41;
  // From its XON (fewer than 3 left) to its next XOFF the buffer rises by this many bytes.
  static constexpr std::int64_t kRiseAfterXon = 39;

  // `lineByteTime`: one character time on the line; a send starts at that pace at `start`.
  SendPace(Nanos lineByteTime, Nanos start);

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
  // while the far end has taken everything at the line rate for a good while, where the wake-ups
  // are most of the send's cost and a late XOFF leaves the most room.
  std::size_t bytesAtOnce() const;

  // The time between bytes now: the line's character time or longer.
  Nanos byteTime() const { return Nanos(byteTime_); }
  // What the laptop's program takes, in bytes a second, as measured so far; none before.
  std::optional<double> absorbedRate() const;

 private:
  struct Span {
    std::int64_t bytes = 0;
    std::int64_t nanos = 0;
  };
  // How many bytes had gone since the stretch began, and when.
  struct Mark {
    std::int64_t sent = 0;
    std::int64_t at = 0;
  };
  // What an XOFF changed, undone at its XON when the pause was a hold.
  struct Undo {
    std::int64_t byteTime = 0;
    std::size_t spanCount = 0;
    std::int64_t measuredBytes = 0;
  };
  static constexpr std::size_t kSpansKept = 8;
  static constexpr std::size_t kMostMarks = 256;

  void startStretch(Nanos at, std::int64_t rise);
  // The span of the stretch, up to the XOFF at `at`, that shows the highest rate.
  std::optional<Span> fastestSpan(Nanos at) const;
  void remember(Span span);
  // Nanoseconds a byte over the most recent measures; none before the first.
  std::optional<std::int64_t> measuredByteTime() const;

  std::int64_t lineByteTime_;
  std::int64_t byteTime_;
  Nanos nextAt_;
  bool sending_ = false;               // a stretch is open: since the first byte, or since an XON
  std::int64_t rise_ = kQueuedAtXoff;  // what the laptop's buffer rises by in this stretch
  std::int64_t stretchSent_ = 0;
  std::int64_t sentSinceXoff_ = 0;
  std::int64_t markEvery_ = 0;
  std::vector<Mark> marks_;
  std::array<Span, kSpansKept> spans_{};
  std::size_t spanCount_ = 0;  // the newest is spans_[(spanCount_ - 1) % kSpansKept]
  std::int64_t measuredBytes_ = 0;
  std::optional<Undo> beforeXoff_;
  Nanos xoffAt_{};
};

}  // namespace vorlix
