// The send's pace over the matrix of laptops on virtual time: in every cell it loses nothing,
// loads at least 97% as fast as the best fixed pace and no slower than the line-rate sender.
#include <gtest/gtest.h>

#include <iostream>

#include "serial/PaceMatrix.h"

namespace vorlix::testsupport::pacematrix {
namespace {

TEST(PaceMatrix, EveryCellIsWholeAndNearTheBestFixedPace) {
  const std::vector<CellResult> cells = runMatrix(standardAxes(6000), 8);
  std::cout << table(cells);
  const CellResult& worst = worstCell(cells);
  std::cout << "worst: " << worst.name << " " << worst.share() << " " << worst.shareOfLineRate()
            << "\n";
  for (const CellResult& c : cells) {
    EXPECT_TRUE(c.vorlix.whole) << c.name;
    EXPECT_GE(c.share(), 0.97) << c.name;
    EXPECT_GE(c.shareOfLineRate(), 1.0) << c.name;
  }
}

}  // namespace
}  // namespace vorlix::testsupport::pacematrix
