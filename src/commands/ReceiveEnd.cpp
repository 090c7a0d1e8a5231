#include "commands/ReceiveEnd.h"

#include "core/ControlBytes.h"

namespace vorlix {

void ReceiveEnd::arrived(const Text& bytes, Nanos at) {
  if (bytes.empty()) return;
  lastArrival_ = at;
  endedWith26_ = bytes.back() == kEndOfFile;
}

std::optional<ReceiveEnd::Nanos> ReceiveEnd::endsAt() const {
  if (!lastArrival_) return std::nullopt;
  if (untilQuiet_) return *lastArrival_ + *untilQuiet_;
  if (endedWith26_) return *lastArrival_ + kQuietAfterEndOfFile;
  return std::nullopt;
}

}  // namespace vorlix
