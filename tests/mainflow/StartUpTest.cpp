#include <gtest/gtest.h>

#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "mainflow/StartUp.h"

namespace vorlix {
namespace {

using testsupport::FakeDisplay;
using testsupport::FakeKeyboard;

struct StartUpCase {
  const char* tail;
  const char* typed;  // answers at the port prompt, each ended by Enter ("" : no prompt expected)
  int port;
  const char* speed;
  const char* params;
  int prompts;
};

class StartUpTable : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpTable, SettlesPortAndSpeed) {
  const StartUpCase& c = GetParam();
  FakeDisplay display;
  FakeKeyboard keyboard;
  for (const char* p = c.typed; *p; ++p) {
    if (*p == '|')
      keyboard.push(testsupport::testKeys::kEnter);
    else
      keyboard.push(Key{static_cast<std::uint8_t>(*p), 0});
  }
  Console console(display, keyboard);
  ProgramState state;
  state.commandTail = commandTail({c.tail});
  startUp(state, console);
  EXPECT_EQ(state.portNumber, c.port);
  EXPECT_EQ(state.speedText, c.speed);
  EXPECT_EQ(state.laptopParams, c.params);
  EXPECT_EQ(state.linkSpec, "com" + std::to_string(c.port) + ":" + c.speed + ",n,8,1,ds,rs,cs,cd");
  EXPECT_EQ(display.clears, c.prompts);  // each prompt comes on a cleared screen
  EXPECT_EQ(keyboard.queued(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tails, StartUpTable,
                         ::testing::Values(StartUpCase{"", "", 1, "9600", "COM:88N1E", 0},
                                           StartUpCase{"2", "", 2, "9600", "COM:88N1E", 0},
                                           StartUpCase{"2T", "", 2, "19200", "COM:98N1E", 0},
                                           StartUpCase{"2t", "", 2, "19200", "COM:98N1E", 0},
                                           StartUpCase{"2 T", "", 2, "19200", "COM:98N1E", 0},
                                           StartUpCase{"2/t", "", 2, "19200", "COM:98N1E", 0},
                                           StartUpCase{"T", "", 1, "19200", "COM:98N1E", 0},
                                           StartUpCase{"T2", "", 1, "19200", "COM:98N1E", 0},
                                           StartUpCase{"   3", "", 3, "9600", "COM:88N1E", 0},
                                           StartUpCase{"0", "", 1, "9600", "COM:88N1E", 0},
                                           StartUpCase{"0.5", "", 1, "9600", "COM:88N1E", 0},
                                           StartUpCase{"0.6", "", 1, "9600", "COM:88N1E", 0},
                                           StartUpCase{"4.5", "", 4, "9600", "COM:88N1E", 0},
                                           StartUpCase{"&H3", "", 3, "9600", "COM:88N1E", 0},
                                           StartUpCase{"3E0", "", 3, "9600", "COM:88N1E", 0},
                                           StartUpCase{"4.6", "2|", 2, "9600", "COM:88N1E", 1},
                                           StartUpCase{"5", "|abc|0|2.5|", 2, "9600", "COM:88N1E",
                                                       4},
                                           StartUpCase{"9", "3,4|", 3, "9600", "COM:88N1E", 1},
                                           StartUpCase{"-1", " 4|", 4, "9600", "COM:88N1E", 1},
                                           StartUpCase{"7", "0.6|", 1, "9600", "COM:88N1E", 1},
                                           StartUpCase{"1234T", "1|", 1, "9600", "COM:88N1E", 1},
                                           StartUpCase{"70000", "1|", 1, "9600", "COM:88N1E", 1}));

TEST(StartUp, PromptPlacesTheAnswerAtColumn45AndEndsOnRow21) {
  FakeDisplay display;
  FakeKeyboard keyboard;
  keyboard.type("2");
  keyboard.push(testsupport::testKeys::kEnter);
  Console console(display, keyboard);
  ProgramState state;
  state.commandTail = "9";
  startUp(state, console);
  EXPECT_EQ(display.rowText(20).substr(19, 27), "Com port: <Range 1 - 4>? 2 ");
  EXPECT_EQ(console.cursor(), (Position{21, 1}));
}

TEST(StartUp, ResetsStateAndDiscardsTheLookAheadKey) {
  FakeDisplay display;
  FakeKeyboard keyboard;
  keyboard.type("xy");
  Console console(display, keyboard);
  ASSERT_TRUE(console.keyWaiting());  // 'x' now sits in the look-ahead
  ProgramState state;
  state.transfer.byteCount = 99;
  state.transfer.fileSpec = "OLD.DO";
  state.transfer.fileList[50] = "LEFT.OVR";
  startUp(state, console);
  EXPECT_EQ(state.transfer.byteCount, 0);
  EXPECT_TRUE(state.transfer.fileSpec.empty());
  EXPECT_TRUE(state.transfer.fileList[50].empty());
  EXPECT_EQ(console.readKey(), 'y');
}

TEST(CommandTail, JoinsArgumentsWithSingleBlanksWithoutLeadingBlanks) {
  EXPECT_EQ(commandTail({}), "");
  EXPECT_EQ(commandTail({"2", "T"}), "2 T");
  EXPECT_EQ(commandTail({"  3", "x "}), "3 x ");
  EXPECT_EQ(commandTail({"", ""}), "");
}

}  // namespace
}  // namespace vorlix
