#pragma once
// When the loading program stops taking bytes for a while, as a real program does when it
// stores what it has read or is busy elsewhere: once a given number of bytes has arrived in a
// load (`Hold`), and after every so many (`PeriodicHold`). Holds that fall on the same byte
// make one hold, the longest of them.
#include <cstddef>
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

class HoldPlan {
 public:
  HoldPlan() = default;
  HoldPlan(std::vector<Hold> holds, std::optional<PeriodicHold> periodic);

  // How long the program stops once the `arrived`-th byte has arrived; none when it goes on.
  std::optional<Nanos> after(std::size_t arrived) const;
  bool empty() const { return holds_.empty() && !periodic_; }

 private:
  std::vector<Hold> holds_;
  std::optional<PeriodicHold> periodic_;
};

}  // namespace vorlix::laptopsim
