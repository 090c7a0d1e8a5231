// Screen output: start-up, clearing (all, or from the cursor to the end), cursor moves, text
// placement with the fit check, wrapping, the pending scroll at the end of row 24, scrolling,
// and the Display kept in step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/ConsoleFixture.h"
#include "core/Failure.h"

namespace vorlix::testsupport {
namespace {

// Distinct letters so that a misplaced byte shows.
std::string sample(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

struct StartCase {
  Position start;
  Position expected;
  int scrolls;
};

class StartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartTest, TakesOverTheCursorAndLeavesRow25) {
  const StartCase& c = GetParam();
  ConsoleOn on(80, c.start);
  EXPECT_EQ(on.console.cursor(), c.expected);
  EXPECT_EQ(on.display.scrolls, c.scrolls);
  EXPECT_FALSE(on.console.scrollPending());
  EXPECT_FALSE(on.console.cursorVisible());
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(Positions, StartTest,
                         ::testing::Values(StartCase{{1, 1}, {1, 1}, 0},
                                           StartCase{{7, 33}, {7, 33}, 0},
                                           StartCase{{24, 80}, {24, 80}, 0},
                                           StartCase{{25, 1}, {24, 1}, 1},
                                           StartCase{{25, 60}, {24, 1}, 1}));

TEST(ConsoleOutput, ClearScreenBlanksEveryRowAndHomesTheCursor) {
  ConsoleOn on;
  on.console.moveCursor(25, 1);
  on.console.printText("status");
  on.console.moveCursor(24, 75);
  on.console.printText("abcdef");  // leaves a scroll pending
  ASSERT_TRUE(on.console.scrollPending());

  on.console.clearScreen();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(on.console.rowText(row), repeated(' ', 80));
  EXPECT_EQ(on.console.cursor(), (Position{1, 1}));
  EXPECT_FALSE(on.console.scrollPending());
  EXPECT_EQ(on.display.clears, 1);
  expectInStep(on);
}

// Where a text lands: the cursor starts at `start`, the text's first byte goes to `first`,
// the bytes follow one another across row ends, and the cursor ends at `end`.
struct PlacementCase {
  const char* name;
  Position start;
  int length;
  Position first;
  Position end;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, TextLandsWhereTheRulesPutIt) {
  const PlacementCase& c = GetParam();
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(c.start.row, c.start.column);
  const std::string text = sample(c.length);
  on.console.printText(text);

  std::vector<std::string> expected(26, repeated(' ', 80));
  Position at = c.first;
  for (char byte : text) {
    expected[static_cast<std::size_t>(at.row)][static_cast<std::size_t>(at.column - 1)] = byte;
    at = at.column == 80 ? Position{at.row + 1, 1} : Position{at.row, at.column + 1};
  }
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(on.console.rowText(row), expected[static_cast<std::size_t>(row)]) << "row " << row;
  }
  EXPECT_EQ(on.console.cursor(), c.end);
  EXPECT_EQ(on.display.scrolls, 0);
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(PlacementCase{"FullRowMovesToNextRow", {1, 1}, 80, {1, 1}, {2, 1}},
                      PlacementCase{"TenAtColumn75GoesToNextRow", {1, 75}, 10, {2, 1}, {2, 11}},
                      PlacementCase{"SixAtColumn75FitsExactly", {1, 75}, 6, {1, 75}, {2, 1}},
                      PlacementCase{"SevenAtColumn75GoesToNextRow", {1, 75}, 7, {2, 1}, {2, 8}},
                      PlacementCase{"NinetyAtColumn75WrapsInPlace", {1, 75}, 90, {1, 75}, {3, 5}},
                      PlacementCase{
                          "EightyOneStartsWhereTheCursorIs", {3, 10}, 81, {3, 10}, {4, 11}},
                      PlacementCase{"EightyAtColumn2GoesToNextRow", {3, 2}, 80, {4, 1}, {5, 1}},
                      PlacementCase{"OneByteInTheLastColumn", {5, 80}, 1, {5, 80}, {6, 1}},
                      PlacementCase{"EmptyTextShowsNothing", {5, 80}, 0, {5, 80}, {5, 80}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ConsoleOutput, ControlBytesAreShownAsCellsAndNeverActedOn) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(3, 3);
  on.console.printText(std::string{'\x07', '\x0A', '\x0D', '\x09', '\x00', '\x7F'});
  EXPECT_EQ(on.console.rowText(3).substr(2, 6),
            (std::string{'\x07', '\x0A', '\x0D', '\x09', '\x00', '\x7F'}));
  EXPECT_EQ(on.console.cursor(), (Position{3, 9}));
  EXPECT_EQ(on.console.rowText(4), repeated(' ', 80));
  expectInStep(on);
}

TEST(ConsoleOutput, EndLineAfterAFullRowLeavesAnEmptyRow) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.printText(repeated('x', 80));
  ASSERT_EQ(on.console.cursor(), (Position{2, 1}));
  on.console.endLine();
  EXPECT_EQ(on.console.cursor(), (Position{3, 1}));
  EXPECT_EQ(on.console.rowText(1), repeated('x', 80));
  EXPECT_EQ(on.console.rowText(2), repeated(' ', 80));
  expectInStep(on);
}

TEST(ConsoleOutput, EndLineFromRows24And25ScrollsAndStaysOnRow24) {
  for (int row : {24, 25}) {
    ConsoleOn on;
    fillScrollingArea(on.console);
    on.console.moveCursor(row, 40);
    on.console.endLine();
    EXPECT_EQ(on.console.cursor(), (Position{24, 1})) << "from row " << row;
    EXPECT_EQ(on.display.scrolls, 1) << "from row " << row;
    EXPECT_EQ(on.console.rowText(23).substr(0, 3), "XXX") << "from row " << row;
    expectInStep(on);
  }
}

// A text ending in the last cell of row 24 leaves the scroll pending; what comes next decides.
struct PendingCase {
  const char* name;
  std::function<void(Console&)> next;
  int scrolls;
  Position cursor;
  int rowOfText;  // where the text that filled row 24 ends up
};

class PendingTest : public ::testing::TestWithParam<PendingCase> {};

TEST_P(PendingTest, PendingScrollIsDoneByTheNextOutputOnly) {
  const PendingCase& c = GetParam();
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(24, 71);
  on.console.printText(sample(10));
  ASSERT_TRUE(on.console.scrollPending());
  EXPECT_EQ(on.console.cursor(), (Position{24, 0}));
  EXPECT_EQ(on.display.scrolls, 0);
  expectInStep(on);  // the display shows the cursor at row 24, column 80

  c.next(on.console);
  EXPECT_FALSE(on.console.scrollPending());
  EXPECT_EQ(on.display.scrolls, c.scrolls);
  EXPECT_EQ(on.console.cursor(), c.cursor);
  EXPECT_EQ(on.console.rowText(c.rowOfText).substr(70), sample(10));
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingTest,
    ::testing::Values(
        PendingCase{"EndLineScrollsTwice", [](Console& k) { k.endLine(); }, 2, {24, 1}, 22},
        PendingCase{"TextScrollsOnceFirst", [](Console& k) { k.printText("Z"); }, 1, {24, 2}, 23},
        PendingCase{"NumberScrollsOnceFirst", [](Console& k) { k.printNumber(7); }, 1, {24, 4}, 23},
        PendingCase{"MoveDropsIt", [](Console& k) { k.moveCursor(10, 10); }, 0, {10, 10}, 24},
        PendingCase{"EmptyTextLeavesItPending",
                    [](Console& k) {
                      k.printText("");
                      EXPECT_TRUE(k.scrollPending());
                      k.moveCursor(24, 1);
                    },
                    0,
                    {24, 1},
                    24}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ConsoleOutput, EndLineAfterPendingLeavesRow24EmptyWithTheCursorOnIt) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(24, 1);
  on.console.printText(repeated('q', 80));
  on.console.endLine();
  EXPECT_EQ(on.console.rowText(22), repeated('q', 80));
  EXPECT_EQ(on.console.rowText(23), repeated(' ', 80));
  EXPECT_EQ(on.console.rowText(24), repeated(' ', 80));
  EXPECT_EQ(on.console.cursor(), (Position{24, 1}));
}

TEST(ConsoleOutput, OutputPastRow24ScrollsRows1To24AndNeverRow25) {
  ConsoleOn on;
  fillScrollingArea(on.console);
  on.console.moveCursor(25, 1);
  on.console.printText("row 25 stays");
  on.console.moveCursor(24, 75);
  on.console.printText(sample(90));  // 6 on row 24, 80 on the next, 4 on the one after

  EXPECT_EQ(on.display.scrolls, 2);
  EXPECT_EQ(on.console.cursor(), (Position{24, 5}));
  EXPECT_EQ(on.console.rowText(1).substr(0, 3), "CCC");  // rows 1 and 2 scrolled away
  EXPECT_EQ(on.console.rowText(21).substr(0, 3), "WWW");
  EXPECT_EQ(on.console.rowText(22), "XXX" + repeated(' ', 71) + sample(6));
  EXPECT_EQ(on.console.rowText(23), sample(90).substr(6, 80));
  EXPECT_EQ(on.console.rowText(24), sample(90).substr(86) + repeated(' ', 76));
  EXPECT_EQ(on.console.rowText(25), "row 25 stays" + repeated(' ', 68));
  expectInStep(on);
}

TEST(ConsoleOutput, TextThatDoesNotFitOnRow25MovesIntoTheScrollingArea) {
  ConsoleOn on;
  fillScrollingArea(on.console);
  on.console.moveCursor(25, 78);
  on.console.printText("abcde");
  EXPECT_EQ(on.display.scrolls, 1);
  EXPECT_EQ(on.console.rowText(24).substr(0, 6), "abcde ");
  EXPECT_EQ(on.console.rowText(25), repeated(' ', 80));
  EXPECT_EQ(on.console.cursor(), (Position{24, 6}));
  expectInStep(on);
}

struct MoveCase {
  int row;
  int column;
  bool accepted;
};

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, AcceptsOnlyPositionsOnTheScreen) {
  const MoveCase& c = GetParam();
  ConsoleOn on;
  on.console.moveCursor(3, 4);
  if (c.accepted) {
    on.console.moveCursor(c.row, c.column);
    EXPECT_EQ(on.console.cursor(), (Position{c.row, c.column}));
  } else {
    try {
      on.console.moveCursor(c.row, c.column);
      FAIL() << "moveCursor(" << c.row << ", " << c.column << ") was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), 5);
    }
    EXPECT_EQ(on.console.cursor(), (Position{3, 4}));
  }
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(Positions, MoveTest,
                         ::testing::Values(MoveCase{25, 1, true}, MoveCase{1, 1, true},
                                           MoveCase{25, 80, true}, MoveCase{13, 40, true},
                                           MoveCase{26, 1, false}, MoveCase{1, 81, false},
                                           MoveCase{0, 5, false}, MoveCase{5, 0, false},
                                           MoveCase{-1, -1, false}, MoveCase{32767, 1, false}));

// A fixed cell is on every display the program runs with (at least 80 columns).
TEST(ConsoleOutput, MoveToAFixedCellPlacesTheCursorAndEndsAPendingScroll) {
  ConsoleOn on;
  on.console.moveCursor(24, 75);
  on.console.printText("abcdef");  // leaves a scroll pending
  ASSERT_TRUE(on.console.scrollPending());
  on.console.moveTo(Console::Cell(25, 80));
  EXPECT_EQ(on.console.cursor(), (Position{25, 80}));
  EXPECT_FALSE(on.console.scrollPending());
  expectInStep(on);
}

struct NumberFitCase {
  int column;
  Position first;
  Position end;
};

class NumberFitTest : public ::testing::TestWithParam<NumberFitCase> {};

TEST_P(NumberFitTest, FitCheckCoversTheWholeNumberText) {
  const NumberFitCase& c = GetParam();
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(1, c.column);
  on.console.printNumber(123);
  EXPECT_EQ(on.console.rowText(c.first.row).substr(static_cast<std::size_t>(c.first.column - 1), 5),
            " 123 ");
  EXPECT_EQ(on.console.cursor(), c.end);
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(Columns, NumberFitTest,
                         ::testing::Values(NumberFitCase{78, {2, 1}, {2, 6}},
                                           NumberFitCase{77, {2, 1}, {2, 6}},
                                           NumberFitCase{76, {1, 76}, {2, 1}},
                                           NumberFitCase{75, {1, 75}, {1, 80}}));

TEST(ConsoleOutput, ShorterNumberOverALongerOneLeavesItsEnd) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(20, 29);
  on.console.printNumber(9999999);
  on.console.moveCursor(20, 29);
  on.console.printNumber(10000000);
  EXPECT_EQ(on.console.rowText(20).substr(28, 10), " 1E+7 99  ");
}

TEST(ConsoleOutput, ForwardsOnlyTheCellsWrittenAndFlushesEveryOperation) {
  ConsoleOn on;
  on.console.clearScreen();
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"moveCursor", [&] { on.console.moveCursor(20, 29); }},
      {"printNumber", [&] { on.console.printNumber(1234); }},
      {"printText", [&] { on.console.printText("abc"); }},
      {"nextZone", [&] { on.console.nextZone(); }},
      {"endLine", [&] { on.console.endLine(); }},
      {"clearScreen", [&] { on.console.clearScreen(); }},
  };
  const std::vector<int> cellsWritten = {0, 6, 3, 5, 0, 0};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int writesBefore = on.display.cellWrites;
    const int flushesBefore = on.display.flushes;
    steps[i].second();
    EXPECT_EQ(on.display.cellWrites - writesBefore, cellsWritten[i]) << steps[i].first;
    EXPECT_GT(on.display.flushes, flushesBefore) << steps[i].first;
    expectInStep(on);
  }
  EXPECT_EQ(on.display.clears, 2);
}

TEST(ConsoleOutput, FortyColumnScreenWrapsAtColumn40) {
  ConsoleOn on(40);
  on.console.clearScreen();
  on.console.printText(sample(45));
  EXPECT_EQ(on.console.rowText(1), sample(40));
  EXPECT_EQ(on.console.rowText(2), sample(45).substr(40) + repeated(' ', 35));
  EXPECT_EQ(on.console.cursor(), (Position{2, 6}));
  EXPECT_THROW(on.console.moveCursor(1, 41), Failure);
  expectInStep(on);
}

// Every cell of all 25 rows holds a letter that says which row it is on.
void fillWholeScreen(Console& console) {
  for (int row = 1; row <= Console::kRows; ++row) {
    console.moveCursor(row, 1);
    console.printText(repeated(static_cast<char>('A' + row - 1), console.width()));
  }
}

struct ClearToEndCase {
  Position cursor;      // where moveCursor puts it; column 0: a text fills row 24 (scroll pending)
  Position firstBlank;  // the first cell the clear blanks
};

class ClearToEndTest : public ::testing::TestWithParam<ClearToEndCase> {};

TEST_P(ClearToEndTest, BlanksFromTheCursorToTheEndOfRow25AndKeepsTheCursor) {
  const ClearToEndCase& c = GetParam();
  ConsoleOn on;
  fillWholeScreen(on.console);
  if (c.cursor.column == 0) {
    on.console.moveCursor(24, 75);
    on.console.printText("abcdef");
    ASSERT_TRUE(on.console.scrollPending());
  } else {
    on.console.moveCursor(c.cursor.row, c.cursor.column);
  }
  const Position before = on.console.cursor();
  std::vector<std::string> expected;
  for (int row = 1; row <= Console::kRows; ++row) expected.push_back(on.console.rowText(row));

  on.console.clearToEndOfScreen();

  for (int row = 1; row <= Console::kRows; ++row) {
    std::string& text = expected[static_cast<std::size_t>(row - 1)];
    if (row > c.firstBlank.row) text = repeated(' ', 80);
    if (row == c.firstBlank.row) {
      const auto kept = static_cast<std::size_t>(c.firstBlank.column - 1);
      text = text.substr(0, kept) + std::string(80 - kept, ' ');
    }
    EXPECT_EQ(on.console.rowText(row), text) << "row " << row;
  }
  EXPECT_EQ(on.console.cursor(), before);
  EXPECT_EQ(on.console.scrollPending(), c.cursor.column == 0);
  EXPECT_EQ(on.display.clears, 0);
  EXPECT_EQ(on.display.scrolls, 0);
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(Positions, ClearToEndTest,
                         ::testing::Values(ClearToEndCase{{12, 30}, {12, 30}},
                                           ClearToEndCase{{1, 1}, {1, 1}},
                                           ClearToEndCase{{21, 1}, {21, 1}},
                                           ClearToEndCase{{25, 80}, {25, 80}},
                                           ClearToEndCase{{24, 0}, {25, 1}}));

}  // namespace
}  // namespace vorlix::testsupport
