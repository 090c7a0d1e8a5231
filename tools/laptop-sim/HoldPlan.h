#pragma once
// When the loading program stops taking bytes for a while, as a real program does when it
// stores what it has read or is busy elsewhere: once a given number of bytes has arrived in a
// load (`Hold`), after every so many (`PeriodicHold`), and at arrivals a seed picks, one in so
// many on average (`RandomHolds`). Holds that fall on the same byte make one hold, the longest
// of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

struct Hold {
  std::size_t at;  // once this many bytes have arrived (from 1)
  Nanos length;
};

struct PeriodicHold {
  std::size_t every;  // after every this many bytes arrived (from 1)
  Nanos length;
};

struct RandomHolds {
  std::size_t oneIn;  // each arrival holds with a chance of one in this many
  Nanos length;
  std::uint64_t seed = 0;  // the same seed picks the same arrivals
};

class HoldPlan {
 public:
  HoldPlan() = default;
  HoldPlan(std::vector<Hold> holds, std::optional<PeriodicHold> periodic,
           std::optional<RandomHolds> random = std::nullopt);

  // How long the program stops once the `arrived`-th byte has arrived; none when it goes on.
  std::optional<Nanos> after(std::size_t arrived) const;
  bool empty() const { return holds_.empty() && !periodic_ && !random_; }
  const std::optional<RandomHolds>& random() const { return random_; }

 private:
  std::vector<Hold> holds_;
  std::optional<PeriodicHold> periodic_;
  std::optional<RandomHolds> random_;
};

}  // namespace vorlix::laptopsim
