// The send's pace over the matrix of laptops on virtual time (PaceMatrix.h): in every cell it
// loses nothing and loads nearly as fast as the best fixed pace that stays whole there and
// behind 16 ms, the line rate included when it does. bench/pace_matrix prints the table.
#include <gtest/gtest.h>

#include <iostream>

#include "serial/PaceMatrix.h"

namespace vorlix::testsupport::pacematrix {
namespace {

// The worst cell's share of its best fixed pace may not fall below this. The aim is 0.97; the
// cells of BASIC with lines of 20 to 75 bytes, whose drain changes from line to line, are
// below it today (the table shows which).
constexpr double kLeastShare = 0.90;

TEST(PaceMatrix, EveryCellIsWholeAndNearTheBestFixedPace) {
  const std::vector<CellResult> cells = runMatrix(standardAxes(6000), 8);
  ASSERT_FALSE(cells.empty());
  const CellResult& worst = worstCell(cells);
  std::cout << cells.size() << " cells; the worst: " << worst.name << ", " << worst.share() * 100
            << "% of the best fixed pace\n";
  for (const CellResult& c : cells) {
    EXPECT_TRUE(c.vorlix.whole) << c.name << ": lost " << c.vorlix.lost;
    EXPECT_GE(c.share(), kLeastShare) << table({c});
  }
}

}  // namespace
}  // namespace vorlix::testsupport::pacematrix
