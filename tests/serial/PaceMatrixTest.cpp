// The send's pace over the matrix of laptops on virtual time (PaceMatrix.h): in every cell it
// loses nothing and loads nearly as fast as the best fixed pace that stays whole there and
// behind 16 ms, the line rate included when it does. bench/pace_matrix prints the table.
#include <gtest/gtest.h>

#include <iostream>

#include "serial/PaceMatrix.h"

namespace vorlix::testsupport::pacematrix {
namespace {

// No cell's share of its best fixed pace may fall below kLeastShare. The aim is 0.97. Where the
// best fixed pace ran above vorlix's top pace (what the laptop's slack holds while its XOFF
// comes back behind the latency vorlix was told) it got there only because that laptop never
// stopped taking while bytes came fastest; vorlix cannot know that, so those cells stay near
// the share the top pace gives. The others may not fall below kLeastShareWithinTop; behind 16
// ms, and where the XON comes 20 ms late, the few pauses the pace's trials draw in 6 KB still
// cost it more than the aim allows (the table shows which).
constexpr double kLeastShare = 0.90;
constexpr double kLeastShareWithinTop = 0.95;

TEST(PaceMatrix, EveryCellIsWholeAndNearTheBestFixedPace) {
  const std::vector<CellResult> cells = runMatrix(standardAxes(6000), 8);
  ASSERT_FALSE(cells.empty());
  const CellResult& worst = worstCell(cells);
  std::cout << cells.size() << " cells; the worst: " << worst.name << ", " << worst.share() * 100
            << "% of the best fixed pace\n";
  std::size_t within = 0;
  for (const CellResult& c : cells) {
    EXPECT_TRUE(c.vorlix.whole) << c.name << ": lost " << c.vorlix.lost;
    EXPECT_GE(c.share(), kLeastShare) << table({c});
    if (!c.withinTop()) continue;
    ++within;
    EXPECT_GE(c.share(), kLeastShareWithinTop) << table({c});
  }
  // Most cells are ones vorlix can match: a top pace that cut them out would show here.
  EXPECT_GT(within, cells.size() * 9 / 10);
}

}  // namespace
}  // namespace vorlix::testsupport::pacematrix
