#pragma once
// How late the line may pass the laptop's XOFF on to the PC, as a user gives it (a whole number
// of milliseconds, 0 to 1000): the send's top pace is what the laptop's slack holds in that
// time. A port on the board passes it within a few character times, a USB adapter within its
// latency timer (16 ms unless set lower), an emulator within its own batches (VirtualT: 25.6
// ms).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "serial/SendPace.h"

namespace vorlix {

inline constexpr std::chrono::milliseconds kLongestXoffLatency{1000};

// None for anything but digits of a value in range.
std::optional<std::chrono::milliseconds> readXoffLatency(std::string_view text);

// The latency a send goes by, and where it came from.
struct XoffLatency {
  SendPace::Nanos value;
  const char* source;  // "given", "the port's", "the slowest adapter's"

  // "16 ms (the slowest adapter's)".
  std::string text() const;
};

// The latency the user gave, else the one the port's device tells, else the slowest adapter's.
XoffLatency chooseXoffLatency(std::optional<std::chrono::milliseconds> given,
                              std::optional<SendPace::Nanos> port);

}  // namespace vorlix
