#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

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

std::vector<std::size_t> randomHoldsUpTo(std::size_t bytes, std::uint64_t seed) {
  const HoldPlan plan({}, std::nullopt, RandomHolds{100, milliseconds(30), seed});
  std::vector<std::size_t> at;
  for (std::size_t arrived = 0; arrived <= bytes; ++arrived) {
    if (const auto length = plan.after(arrived)) {
      EXPECT_EQ(*length, milliseconds(30));
      at.push_back(arrived);
    }
  }
  return at;
}

TEST(HoldPlan, RandomHoldsFollowTheirSeedAndComeOnceInSoManyOnAverage) {
  const std::vector<std::size_t> first = randomHoldsUpTo(100'000, 7);
  EXPECT_EQ(randomHoldsUpTo(100'000, 7), first) << "the same seed, the same holds";
  EXPECT_NE(randomHoldsUpTo(100'000, 8), first);
  // One in 100 of 100,000 arrivals: 1000 holds, give or take a few standard deviations.
  EXPECT_GT(first.size(), 900u);
  EXPECT_LT(first.size(), 1100u);
  EXPECT_NE(first.front(), 0u) << "no byte yet";
  // At random gaps, not at a period.
  std::vector<std::size_t> gaps;
  for (std::size_t i = 1; i < first.size(); ++i) gaps.push_back(first[i] - first[i - 1]);
  EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), 20u);
  EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()), 300u);
}

TEST(HoldPlan, ARandomHoldBesideAFixedOneMakesOneHoldTheLongest) {
  const std::vector<std::size_t> random = randomHoldsUpTo(10'000, 3);
  ASSERT_FALSE(random.empty());
  const std::size_t at = random.front();
  const HoldPlan plan({{at, milliseconds(10)}, {at + 1, milliseconds(40)}}, std::nullopt,
                      RandomHolds{100, milliseconds(30), 3});
  EXPECT_EQ(plan.after(at), milliseconds(30));
  EXPECT_EQ(plan.after(at + 1), milliseconds(40));
  EXPECT_FALSE(plan.empty());
  EXPECT_EQ(plan.random()->oneIn, 100u);
}

}  // namespace
}  // namespace vorlix::laptopsim
