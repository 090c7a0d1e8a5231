#pragma once
// The pace of a send to a laptop that holds the line with XOFF. A laptop whose program takes
// bytes more slowly than the line brings them fills its small buffer and sends XOFF; sent at
// the line rate it pauses every few dozen bytes, and each pause risks an overrun when its XOFF
// reaches the PC late. So at each XOFF the pace estimates the rate the laptop absorbed since
// its last XON and from then on spaces the bytes a little below it; while no XOFF comes it
// climbs back gently, never above the line rate. Each send starts at the line rate.
// Pure: the caller passes every moment (nanoseconds on one steady clock, never going back).
#include <chrono>
#include <cstdint>

namespace vorlix {

class SendPace {
 public:
  using Nanos = std::chrono::nanoseconds;

  // The laptop's buffer fills by about this many bytes between its XON (sent with fewer than
  // 3 queued) and its XOFF (sent with 40 queued).
  static constexpr std::int64_t kFillBetweenXonAndXoff = 38;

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

 private:
  std::int64_t lineByteTime_;
  std::int64_t byteTime_;
  Nanos nextAt_;
  Nanos windowStart_;  // the last XON, or the start
  std::int64_t sentInWindow_ = 0;
};

}  // namespace vorlix
