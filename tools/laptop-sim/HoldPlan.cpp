#include "laptop-sim/HoldPlan.h"

#include <algorithm>
#include <utility>

#include "laptop-sim/SeededRandom.h"

namespace vorlix::laptopsim {

HoldPlan::HoldPlan(std::vector<Hold> holds, std::optional<PeriodicHold> periodic,
                   std::optional<RandomHolds> random)
    : holds_(std::move(holds)), periodic_(periodic), random_(random) {}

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
  // Each arrival draws on its own: the holds come at random gaps, one in `oneIn` on average.
  if (random_ && random_->oneIn > 0 && arrived > 0 &&
      seededNumber(random_->seed, arrived) % random_->oneIn == 0) {
    consider(random_->length);
  }
  return longest;
}

}  // namespace vorlix::laptopsim
