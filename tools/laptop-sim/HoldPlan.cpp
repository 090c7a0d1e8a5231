#include "laptop-sim/HoldPlan.h"

#include <algorithm>
#include <utility>

namespace vorlix::laptopsim {

HoldPlan::HoldPlan(std::vector<Hold> holds, std::optional<PeriodicHold> periodic)
    : holds_(std::move(holds)), periodic_(periodic) {}

std::optional<Nanos> HoldPlan::after(std::size_t arrived) const {
  std::optional<Nanos> longest;
  auto consider = [&longest](Nanos length) {
    longest = longest ? std::max(*longest, length) : length;
  };
  for (const Hold& hold : holds_) {
    if (hold.at == arrived) consider(hold.length);
  }
  if (periodic_ && periodic_->every > 0 && arrived > 0 && arrived % periodic_->every == 0) {
    consider(periodic_->length);
  }
  return longest;
}

}  // namespace vorlix::laptopsim
