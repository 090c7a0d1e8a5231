#pragma once
// Model time of the simulated laptop: nanoseconds on one monotonic clock. The pure components
// take it as an argument, so tests can move time by hand.
#include <chrono>

namespace vorlix::laptopsim {

using Nanos = std::chrono::nanoseconds;

// Line time of one byte at `bitsPerSecond` with 10 bits per byte (start, 8 data, stop).
constexpr Nanos byteTimeAt(long bitsPerSecond) {
  return Nanos{10'000'000'000LL / bitsPerSecond};
}

// Time between bytes at `bytesPerSecond`.
constexpr Nanos byteTimeAtRate(long bytesPerSecond) {
  return Nanos{1'000'000'000LL / bytesPerSecond};
}

}  // namespace vorlix::laptopsim
