#include "serial/SendTrace.h"

#include <cstdio>

namespace vorlix {

std::string traceLine(SendTrace::Nanos sinceStart, std::int64_t sent, std::string_view event) {
  // Milliseconds to the nanosecond: a replay of the XOFF and XON times meets the send's own
  // moments exactly.
  const long long nanos = sinceStart.count();
  char head[64];
  std::snprintf(head, sizeof head, "%lld.%06lld %lld ", nanos / 1'000'000, nanos % 1'000'000,
                static_cast<long long>(sent));
  return head + std::string(event);
}

std::string tracePaceEvent(double bytesPerSecond, std::string_view reason) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "pace %.0f B/s ", bytesPerSecond);
  return rate + std::string(reason);
}

}  // namespace vorlix
