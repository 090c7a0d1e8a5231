// The line entry behind inputLine and inputNumber: typing, erasing, the 255-byte limit, row
// ends, the prompt, and the cursor shown during the entry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/ConsoleFixture.h"

namespace vorlix::testsupport {
namespace {

std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{static_cast<std::uint8_t>(c), 0});
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Key> operator+(std::vector<Key> a, Key b) {
  a.push_back(b);
  return a;
}

struct EntryCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  std::string entry;
  std::string shown;  // row 10 from column 1, the prompt ": " included
};

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ReturnsTheEntryAndShowsIt) {
  const EntryCase& c = GetParam();
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(10, 1);
  for (const Key& key : c.keys) on.keyboard.push(key);
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputLine(": "), c.entry);
  EXPECT_EQ(on.console.rowText(10), c.shown + repeated(' ', 80 - static_cast<int>(c.shown.size())));
  EXPECT_EQ(on.console.cursor(), (Position{11, 1}));
  EXPECT_EQ(on.keyboard.queued(), 0u);
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EntryTest,
    ::testing::Values(
        EntryCase{"Nothing", {}, "", ": "},
        EntryCase{"BackspaceThenType", typed("12") + testKeys::kBackspace + typed("3"), "13",
                  ": 13"},
        EntryCase{"EscapeErasesAll", typed("abc") + testKeys::kEscape, "", ": "},
        EntryCase{"EscapeThenType", typed("abc") + testKeys::kEscape + typed("xy"), "xy", ": xy"},
        EntryCase{"LeftArrowErases", typed("ab") + testKeys::kLeft + typed("c"), "ac", ": ac"},
        EntryCase{"RightArrowAddsZero", typed("a") + testKeys::kRight + typed("b"),
                  std::string("a\0b", 3), std::string(": a\0b", 5)},
        EntryCase{"FunctionAndUpKeysAddZero", std::vector<Key>{testKeys::kF1, testKeys::kUp},
                  std::string(2, '\0'), std::string(": \0\0", 4)},
        EntryCase{"BackspaceOnEmptyKeepsPrompt",
                  std::vector<Key>{testKeys::kBackspace, testKeys::kLeft, testKeys::kEscape}, "",
                  ": "},
        EntryCase{"MoreBackspacesThanBytes",
                  typed("a") + testKeys::kBackspace + testKeys::kBackspace + testKeys::kBackspace +
                      typed("b"),
                  "b", ": b"},
        EntryCase{"ControlCodesStored", typed("\x03\x07\x0A\x09x"), "\x03\x07\x0A\x09x",
                  ": \x03\x07\x0A\x09x"},
        EntryCase{"BlanksKept", typed("  a b  "), "  a b  ", ":   a b  "},
        EntryCase{"KeypadFourIsADigit", std::vector<Key>{Key{'4', 75}}, "4", ": 4"},
        EntryCase{"CommasKept", typed("x,y"), "x,y", ": x,y"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LineEntry, The256thKeyIsIgnoredAndBackspaceStillWorks) {
  ConsoleOn on;
  on.console.clearScreen();
  on.keyboard.type(repeated('x', 255) + "y");
  on.keyboard.push(testKeys::kBackspace);
  on.keyboard.type("z");
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputLine(""), repeated('x', 254) + "z");
  // 255 bytes fill rows 1 to 3 and 15 cells of row 4; the 'y' never showed at column 16.
  EXPECT_EQ(on.console.rowText(3), repeated('x', 80));
  EXPECT_EQ(on.console.rowText(4), repeated('x', 14) + "z" + repeated(' ', 65));
  EXPECT_EQ(on.console.cursor(), (Position{5, 1}));
}

TEST(LineEntry, The256thKeyIsNotShown) {
  ConsoleOn on;
  on.console.clearScreen();
  on.keyboard.type(repeated('x', 255) + "y");
  on.keyboard.push(testKeys::kEnter);
  EXPECT_EQ(on.console.inputLine(""), repeated('x', 255));
  EXPECT_EQ(on.console.rowText(4), repeated('x', 15) + repeated(' ', 65));
}

TEST(LineEntry, ContinuesOnTheNextRowAndErasesBackAcrossTheRowEnd) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(5, 75);
  std::vector<Position> cursorAtWait;
  on.keyboard.beforeWait = [&] { cursorAtWait.push_back(on.display.cursor); };
  on.keyboard.type("abcde");  // a b c d in columns 77 to 80, e in column 1 of row 6
  on.keyboard.push(testKeys::kBackspace);
  on.keyboard.push(testKeys::kBackspace);
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputLine(": "), "abc");
  EXPECT_EQ(on.console.rowText(5).substr(74), ": abc ");
  EXPECT_EQ(on.console.rowText(6), repeated(' ', 80));
  const std::vector<Position> expected = {{5, 77}, {5, 78}, {5, 79}, {5, 80},
                                          {6, 1},  {6, 2},  {6, 1},  {5, 80}};
  EXPECT_EQ(cursorAtWait, expected);
  EXPECT_EQ(on.console.cursor(), (Position{6, 1}));  // endLine from row 5
}

TEST(LineEntry, EscapeErasesAcrossTheRowEndBackToWhereTheEntryBegan) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(5, 75);
  on.console.printText("PQRSTU");  // row 5 columns 75 to 80
  on.console.moveCursor(5, 77);
  on.keyboard.type("abcdefgh");
  on.keyboard.push(testKeys::kEscape);
  Position afterEscape;
  on.keyboard.beforeWait = [&] { afterEscape = on.display.cursor; };
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputLine(""), "");
  EXPECT_EQ(afterEscape, (Position{5, 77}));
  EXPECT_EQ(on.console.rowText(5).substr(74), "PQ    ");
  EXPECT_EQ(on.console.rowText(6), repeated(' ', 80));
}

TEST(LineEntry, TypingIntoTheLastCellOfRow24LeavesTheScrollPending) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(24, 77);
  on.keyboard.type("ab");  // b fills the last cell of row 24
  std::vector<int> scrollsAtWait;
  on.keyboard.beforeWait = [&] { scrollsAtWait.push_back(on.display.scrolls); };
  on.keyboard.push(testKeys::kBackspace);
  on.keyboard.type("cd");  // c fills it again; d starts the next row
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputLine(": "), "acd");
  EXPECT_EQ(scrollsAtWait, (std::vector<int>{0, 0, 0, 0, 0, 1}));
  // Two scrolls: one before the d, one for the endLine after it.
  EXPECT_EQ(on.console.rowText(22).substr(76), ": ac");
  EXPECT_EQ(on.console.rowText(23), "d" + repeated(' ', 79));
  EXPECT_EQ(on.console.rowText(24), repeated(' ', 80));
  EXPECT_EQ(on.console.cursor(), (Position{24, 1}));
  EXPECT_EQ(on.display.scrolls, 2);
}

TEST(LineEntry, CursorIsVisibleAndFlushedAtEveryWaitAndHiddenAfterwards) {
  ConsoleOn on;
  on.console.clearScreen();
  ASSERT_FALSE(on.display.cursorVisible);
  int waits = 0;
  on.keyboard.beforeWait = [&] {
    ++waits;
    EXPECT_TRUE(on.display.cursorVisible);
    EXPECT_TRUE(on.console.cursorVisible());
    EXPECT_FALSE(on.display.unflushed);
    EXPECT_EQ(on.display.cursor, on.console.cursor());
  };
  on.keyboard.type("hi");
  on.keyboard.push(testKeys::kEnter);
  EXPECT_EQ(on.console.inputLine("> "), "hi");
  EXPECT_EQ(waits, 3);
  EXPECT_FALSE(on.console.cursorVisible());
  expectInStep(on);
}

TEST(LineEntry, VisibilityIsPutBackWhenTheKeyboardGivesUp) {
  ConsoleOn on;
  on.keyboard.type("ab");  // and no Enter
  EXPECT_THROW(on.console.inputLine("> "), std::runtime_error);
  EXPECT_FALSE(on.console.cursorVisible());
  EXPECT_FALSE(on.display.cursorVisible);
}

TEST(LineEntry, UsesTheKeyHeldInTheLookAheadFirst) {
  ConsoleOn on;
  on.console.clearScreen();
  on.keyboard.type("4");
  ASSERT_TRUE(on.console.keyWaiting());
  on.keyboard.type("2");
  on.keyboard.push(testKeys::kEnter);
  EXPECT_EQ(on.console.inputLine(""), "42");
}

TEST(LineEntry, PromptIsShownWithoutTheFitCheck) {
  for (bool asNumber : {false, true}) {
    ConsoleOn on;
    on.console.clearScreen();
    on.console.moveCursor(3, 75);
    on.keyboard.type("9");
    on.keyboard.push(testKeys::kEnter);
    if (asNumber) {
      EXPECT_EQ(on.console.inputNumber("Port no"), 9.0L);
    } else {
      EXPECT_EQ(on.console.inputLine("Port no? "), "9");
    }
    EXPECT_EQ(on.console.rowText(3).substr(74), "Port n") << "number " << asNumber;
    EXPECT_EQ(on.console.rowText(4).substr(0, 5), "o? 9 ") << "number " << asNumber;
    EXPECT_EQ(on.console.cursor(), (Position{5, 1}));
  }
}

TEST(InputNumber, ShowsThePromptWithQuestionMarkAndTakesTheAnswerAfterIt) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(20, 20);
  Position firstWait;
  on.keyboard.beforeWait = [&] {
    if (on.keyboard.waits == 1) firstWait = on.display.cursor;
  };
  on.keyboard.type("3");
  on.keyboard.push(testKeys::kEnter);

  EXPECT_EQ(on.console.inputNumber("Com port: <Range 1 - 4>"), 3.0L);
  EXPECT_EQ(firstWait, (Position{20, 45}));
  EXPECT_EQ(on.console.rowText(20).substr(19, 27), "Com port: <Range 1 - 4>? 3 ");
  EXPECT_EQ(on.console.cursor(), (Position{21, 1}));
  expectInStep(on);
}

TEST(InputNumber, GivesTheValueOfTheFrontOfTheEntry) {
  const struct {
    const char* entry;
    long double value;
  } cases[] = {{"3,4", 3}, {"7 days", 7}, {"abc", 0}, {"", 0}, {"&h1f", 31}, {" -2.5", -2.5L}};
  for (const auto& c : cases) {
    ConsoleOn on;
    on.console.clearScreen();
    on.keyboard.type(c.entry);
    on.keyboard.push(testKeys::kEnter);
    EXPECT_EQ(on.console.inputNumber(""), c.value) << "entry '" << c.entry << "'";
    EXPECT_EQ(on.console.rowText(1).substr(0, 2 + std::string(c.entry).size()),
              std::string("? ") + c.entry);
  }
}

}  // namespace
}  // namespace vorlix::testsupport
