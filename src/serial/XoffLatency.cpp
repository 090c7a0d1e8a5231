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

std::string XoffLatency::text() const {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%g ms", static_cast<double>(value.count()) / 1e6);
  return std::string(ms) + " (" + source + ")";
}

XoffLatency chooseXoffLatency(std::optional<std::chrono::milliseconds> given,
                              std::optional<SendPace::Nanos> port) {
  if (given) return {*given, "given"};
  if (port) return {*port, "the port's"};
  return {SendPace::kSlowestAdapter, "the slowest adapter's"};
}

}  // namespace vorlix
