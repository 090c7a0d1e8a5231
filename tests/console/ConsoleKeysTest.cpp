// Single-key reads, the key-waiting test with its one-key look-ahead, and key readiness.
#include <gtest/gtest.h>

#include <stdexcept>

#include "console/ConsoleFixture.h"

namespace vorlix::testsupport {
namespace {

struct ReadKeyCase {
  const char* name;
  Key key;
  std::uint8_t byte;
};

class ReadKeyTest : public ::testing::TestWithParam<ReadKeyCase> {};

TEST_P(ReadKeyTest, ReturnsTheCharacterByteOnlyAndShowsNothing) {
  ConsoleOn on;
  on.console.clearScreen();
  on.console.moveCursor(7, 9);
  on.keyboard.push(GetParam().key);
  on.keyboard.push(Key{'z', 44});
  const int writes = on.display.cellWrites;

  EXPECT_EQ(on.console.readKey(), GetParam().byte);
  EXPECT_EQ(on.console.readKey(), 'z');  // no second byte for a key without a character
  EXPECT_EQ(on.display.cellWrites, writes);
  EXPECT_EQ(on.console.cursor(), (Position{7, 9}));
  EXPECT_FALSE(on.console.cursorVisible());
  expectInStep(on);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKeyTest,
                         ::testing::Values(ReadKeyCase{"Enter", testKeys::kEnter, 13},
                                           ReadKeyCase{"Escape", testKeys::kEscape, 27},
                                           ReadKeyCase{"Backspace", testKeys::kBackspace, 8},
                                           ReadKeyCase{"CtrlC", Key{3, 46}, 3},
                                           ReadKeyCase{"F1", testKeys::kF1, 0},
                                           ReadKeyCase{"Left", testKeys::kLeft, 0},
                                           ReadKeyCase{"Right", testKeys::kRight, 0},
                                           ReadKeyCase{"Up", testKeys::kUp, 0},
                                           ReadKeyCase{"Down", testKeys::kDown, 0},
                                           ReadKeyCase{"Byte255", Key{255, 0}, 255}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ConsoleKeys, ReadKeyWaitsForTheKeyboardWhenNothingIsHeld) {
  ConsoleOn on;
  EXPECT_THROW(on.console.readKey(), std::runtime_error);
  EXPECT_EQ(on.keyboard.waits, 1);
}

TEST(ConsoleKeys, KeyWaitingLooksWithoutTakingTheKey) {
  ConsoleOn on;
  EXPECT_FALSE(on.console.keyWaiting());
  on.keyboard.type("q");
  EXPECT_TRUE(on.console.keyWaiting());
  EXPECT_TRUE(on.console.keyWaiting());
  EXPECT_EQ(on.keyboard.queued(), 0u);  // held in the look-ahead now
  EXPECT_EQ(on.console.readKey(), 'q');
  EXPECT_FALSE(on.console.keyWaiting());
  EXPECT_EQ(on.keyboard.waits, 0);  // neither the test nor the read waited
}

TEST(ConsoleKeys, LookAheadIsReadFirstThenTheKeyboardInOrder) {
  ConsoleOn on;
  on.keyboard.type("abc");
  ASSERT_TRUE(on.console.keyWaiting());
  EXPECT_EQ(on.console.readKey(), 'a');
  EXPECT_EQ(on.console.readKey(), 'b');
  EXPECT_TRUE(on.console.keyWaiting());
  EXPECT_EQ(on.console.readKey(), 'c');
}

TEST(ConsoleKeys, DiscardingTheLookAheadLosesOnlyTheKeyHeldThere) {
  ConsoleOn on;
  on.keyboard.type("xy");
  ASSERT_TRUE(on.console.keyWaiting());
  on.console.discardLookAhead();
  EXPECT_EQ(on.console.readKey(), 'y');
  on.keyboard.type("z");
  ASSERT_TRUE(on.console.keyWaiting());
  on.console.discardLookAhead();
  EXPECT_FALSE(on.console.keyWaiting());
  EXPECT_THROW(on.console.readKey(), std::runtime_error);  // waits for a new key
}

TEST(ConsoleKeys, ReadinessFollowsKeyWaitingAndForwardsTheWaitDetails) {
  ConsoleOn on;
  Readiness& ready = on.console.keyReadiness();
  EXPECT_FALSE(ready.isReady());
  on.keyboard.type("k");
  EXPECT_TRUE(ready.isReady());
  EXPECT_EQ(on.keyboard.queued(), 0u);
  EXPECT_TRUE(ready.isReady());  // the key in the look-ahead still counts
  EXPECT_EQ(on.console.readKey(), 'k');
  EXPECT_FALSE(ready.isReady());

  EXPECT_EQ(ready.wakeDescriptor(), -1);
  on.keyboard.maxSleep = 25;
  EXPECT_EQ(ready.maxSleepMs(), 25);
  ready.clearWake();
  EXPECT_EQ(on.keyboard.clearWakes, 1);
}

}  // namespace
}  // namespace vorlix::testsupport
