#include "serial/XoffLatency.h"

#include <cstdio>

namespace vorlix {

std::optional<std::chrono::milliseconds> readXoffLatency(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  long ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  if (ms > kLongestXoffLatency.count()) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

std::string xoffLatencyText(SendPace::Nanos latency) {
  char text[32];
  std::snprintf(text, sizeof text, "%g ms", static_cast<double>(latency.count()) / 1e6);
  return text;
}

}  // namespace vorlix
