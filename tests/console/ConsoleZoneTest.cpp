// Print zones: nextZone from every column of the row, on 80 and 40 columns.
#include <gtest/gtest.h>

#include <string>

#include "console/ConsoleFixture.h"

namespace vorlix::testsupport {
namespace {

// The zone each column moves to, written out by hand; 0 means the line ends.
int expectedZone80(int column) {
  if (column <= 14) return 15;
  if (column <= 28) return 29;
  if (column <= 42) return 43;
  if (column <= 56) return 57;
  return 0;
}

int expectedZone40(int column) {
  return column <= 14 ? 15 : 0;
}

struct ZoneCase {
  int width;
  int column;
  int target;  // 0: the line ends
};

std::string zoneCaseName(const ::testing::TestParamInfo<ZoneCase>& info) {
  return "W" + std::to_string(info.param.width) + "_Column" + std::to_string(info.param.column);
}

class ZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneTest, MovesToTheNextZoneByBlanksOrEndsTheLine) {
  const ZoneCase& c = GetParam();
  ConsoleOn on(c.width);
  on.console.clearScreen();
  on.console.moveCursor(5, 1);
  on.console.printText(repeated('x', c.width));  // blanks written over it show
  on.console.moveCursor(5, c.column);
  on.console.nextZone();

  std::string row5 = repeated('x', c.width);
  if (c.target == 0) {
    EXPECT_EQ(on.console.cursor(), (Position{6, 1}));
  } else {
    row5.replace(static_cast<std::size_t>(c.column - 1),
                 static_cast<std::size_t>(c.target - c.column), repeated(' ', c.target - c.column));
    EXPECT_EQ(on.console.cursor(), (Position{5, c.target}));
  }
  EXPECT_EQ(on.console.rowText(5), row5);
  EXPECT_EQ(on.console.rowText(6), repeated(' ', c.width));
  expectInStep(on);
}

std::vector<ZoneCase> everyColumn(int width, int (*expected)(int)) {
  std::vector<ZoneCase> cases;
  for (int column = 1; column <= width; ++column) {
    cases.push_back({width, column, expected(column)});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Width80, ZoneTest, ::testing::ValuesIn(everyColumn(80, expectedZone80)),
                         zoneCaseName);
INSTANTIATE_TEST_SUITE_P(Width40, ZoneTest, ::testing::ValuesIn(everyColumn(40, expectedZone40)),
                         zoneCaseName);

TEST(ConsoleZones, AZoneEndingInTheLastColumnIsNotUsed) {
  // On 70 columns the zone from 57 would end in column 70 itself.
  for (int column : {43, 56}) {
    ConsoleOn on(70);
    on.console.moveCursor(3, column);
    on.console.nextZone();
    EXPECT_EQ(on.console.cursor(), (Position{4, 1})) << "from column " << column;
  }
  ConsoleOn on(70);
  on.console.moveCursor(3, 42);
  on.console.nextZone();
  EXPECT_EQ(on.console.cursor(), (Position{3, 43}));
}

TEST(ConsoleZones, FiveZonesFitOnARow) {
  ConsoleOn on;
  on.console.clearScreen();
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}) {
    on.console.printText(name);
    on.console.nextZone();
  }
  EXPECT_EQ(on.console.rowText(1), "ONE" + repeated(' ', 11) + "TWO" + repeated(' ', 11) + "THREE" +
                                       repeated(' ', 9) + "FOUR" + repeated(' ', 10) + "FIVE" +
                                       repeated(' ', 20));
  EXPECT_EQ(on.console.rowText(2).substr(0, 15), "SIX" + repeated(' ', 12));
  EXPECT_EQ(on.console.cursor(), (Position{2, 15}));
}

TEST(ConsoleZones, EndingTheLineOnRow24Scrolls) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(24, 60);
  on.console.nextZone();
  EXPECT_EQ(on.display.scrolls, 1);
  EXPECT_EQ(on.console.cursor(), (Position{24, 1}));
}

TEST(ConsoleZones, WhilePendingScrollsThenFillsTheFirstZone) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(24, 1);
  on.console.printText(repeated('x', 80));
  ASSERT_TRUE(on.console.scrollPending());
  on.console.nextZone();
  EXPECT_EQ(on.display.scrolls, 1);
  EXPECT_EQ(on.console.rowText(23), repeated('x', 80));
  EXPECT_EQ(on.console.cursor(), (Position{24, 15}));
  expectInStep(on);
}

}  // namespace
}  // namespace vorlix::testsupport
