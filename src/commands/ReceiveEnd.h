#pragma once
// When a command's receive is over. The laptop ends a save with the byte 26 and then sends
// nothing more; a 26 inside a file is followed by more bytes. So the receive ends once the
// last byte that came was a 26 and the line has then been quiet for kQuietAfterEndOfFile. For
// a sender that sends no 26, `untilQuiet` ends it on a quiet line alone, counted from the last
// byte (the line may be quiet as long as it likes before the first). A line that closes after
// a last 26 has ended the file as well (ReceiveCommand).
#include <chrono>
#include <optional>

#include "core/Text.h"

namespace vorlix {

class ReceiveEnd {
 public:
  using Nanos = std::chrono::nanoseconds;
  static constexpr Nanos kQuietAfterEndOfFile = std::chrono::seconds(1);

  explicit ReceiveEnd(std::optional<std::chrono::milliseconds> untilQuiet)
      : untilQuiet_(untilQuiet) {}

  // Bytes taken from the line at `at`.
  void arrived(const Text& bytes, Nanos at);
  // The moment the receive is over unless another byte comes first; none: not before one.
  std::optional<Nanos> endsAt() const;
  bool overAt(Nanos now) const {
    const std::optional<Nanos> end = endsAt();
    return end && now >= *end;
  }
  // Whether the last byte that came was a 26, the laptop's end of a file.
  bool endedWithEndOfFile() const { return endedWith26_; }
  // When the last byte came; none before the first.
  std::optional<Nanos> lastArrival() const { return lastArrival_; }

 private:
  std::optional<std::chrono::milliseconds> untilQuiet_;
  std::optional<Nanos> lastArrival_;
  bool endedWith26_ = false;
};

}  // namespace vorlix
