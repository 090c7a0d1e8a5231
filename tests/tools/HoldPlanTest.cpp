#include <gtest/gtest.h>

#include <optional>

#include "laptop-sim/HoldPlan.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

struct HoldCase {
  std::size_t arrived;
  std::optional<Nanos> length;
};

TEST(HoldPlan, HoldsFallOnTheirBytesAndTheLongestOfThoseThatMeetWins) {
  const HoldPlan plan({{100, milliseconds(50)}, {300, milliseconds(20)}, {400, milliseconds(900)}},
                      PeriodicHold{200, milliseconds(70)});
  const HoldCase cases[] = {{1, std::nullopt},
                            {99, std::nullopt},
                            {100, milliseconds(50)},
                            {101, std::nullopt},
                            {200, milliseconds(70)},
                            {300, milliseconds(20)},
                            {400, milliseconds(900)} /* beside a periodic one of 70 */,
                            {600, milliseconds(70)},
                            {2000, milliseconds(70)},
                            {2001, std::nullopt}};
  for (const HoldCase& c : cases) EXPECT_EQ(plan.after(c.arrived), c.length) << c.arrived;
  EXPECT_FALSE(plan.empty());
}

TEST(HoldPlan, AnEmptyPlanNeverHolds) {
  const HoldPlan plan;
  EXPECT_TRUE(plan.empty());
  for (std::size_t arrived : {0u, 1u, 64u, 2048u}) EXPECT_EQ(plan.after(arrived), std::nullopt);
  const HoldPlan periodicOnly({}, PeriodicHold{2048, milliseconds(1000)});
  EXPECT_EQ(periodicOnly.after(0), std::nullopt) << "no byte yet";
  EXPECT_EQ(periodicOnly.after(2048), milliseconds(1000));
  EXPECT_EQ(periodicOnly.after(4096), milliseconds(1000));
  EXPECT_EQ(periodicOnly.after(3000), std::nullopt);
}

}  // namespace
}  // namespace vorlix::laptopsim
