#pragma once
// Where a send tells what steered it: every XOFF and XON it saw and every change of its pace,
// each with the moment (on the send's clock) and the bytes sent by then. A user's trace file
// and the tests listen here; a send without a listener tells no one.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

class SendTrace {
 public:
  using Nanos = std::chrono::nanoseconds;

  virtual ~SendTrace() = default;
  virtual void xoff(Nanos at, std::int64_t sent) = 0;
  virtual void xon(Nanos at, std::int64_t sent) = 0;
  // The pace is now `bytesPerSecond`, for `reason` (a few words, no line end).
  virtual void pace(Nanos at, std::int64_t sent, double bytesPerSecond,
                    std::string_view reason) = 0;
};

// A trace's lines: "t_ms sent event detail", without the line end: the milliseconds since the
// send began (to the nanosecond), the bytes sent by then, and the event.
std::string traceLine(SendTrace::Nanos sinceStart, std::int64_t sent, std::string_view event);
inline constexpr std::string_view kTraceXoff = "XOFF";
inline constexpr std::string_view kTraceXon = "XON";
// "pace 1375 B/s try above" and the like.
std::string tracePaceEvent(double bytesPerSecond, std::string_view reason);

}  // namespace vorlix
