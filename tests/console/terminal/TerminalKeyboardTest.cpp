#include <gtest/gtest.h>
#include <termios.h>

#include "console/terminal/AnsweringTerminal.h"
#include "console/terminal/TerminalKeyboard.h"
#include "core/StopRequested.h"

namespace vorlix {
namespace {

using testsupport::AnsweringTerminal;

class KeyboardOnPty : public ::testing::Test {
 protected:
  KeyboardOnPty() : pty_(25, 80) {
    termios raw{};
    tcgetattr(pty_.slave(), &raw);
    cfmakeraw(&raw);
    tcsetattr(pty_.slave(), TCSANOW, &raw);
  }
  // Bytes typed reach the slave a moment later.
  void settle() {
    pollfd p{pty_.slave(), POLLIN, 0};
    poll(&p, 1, 1000);
  }

  AnsweringTerminal pty_;
  TerminalKeyboard keyboard_{pty_.slave(), -1};
};

TEST_F(KeyboardOnPty, KeysInTheOrderTyped) {
  pty_.type("ab\x1b[Ac\x7f");
  for (Key expected : {Key{'a', 0}, Key{'b', 0}, Key{0, 72}, Key{'c', 0}, Key{8, 0}}) {
    EXPECT_EQ(keyboard_.waitKey(), expected);
  }
}

TEST_F(KeyboardOnPty, ReadinessOnlyLooks) {
  EXPECT_FALSE(keyboard_.readiness().isReady());
  EXPECT_EQ(keyboard_.readiness().wakeDescriptor(), pty_.slave());
  EXPECT_EQ(keyboard_.readiness().maxSleepMs(), -1);
  pty_.type("z");
  settle();
  EXPECT_TRUE(keyboard_.readiness().isReady());
  EXPECT_TRUE(keyboard_.readiness().isReady());
  EXPECT_EQ(keyboard_.pollKey(), (Key{'z', 0}));
  EXPECT_FALSE(keyboard_.readiness().isReady());
  EXPECT_EQ(keyboard_.pollKey(), std::nullopt);
}

TEST_F(KeyboardOnPty, LoneEscArrivesAfterItsWait) {
  pty_.type("\x1b");
  settle();
  EXPECT_EQ(keyboard_.pollKey(), std::nullopt);
  int sleep = keyboard_.readiness().maxSleepMs();
  EXPECT_GE(sleep, 0);
  EXPECT_LE(sleep, KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(keyboard_.waitKey(), (Key{27, 0}));
  EXPECT_EQ(keyboard_.readiness().maxSleepMs(), -1);
}

TEST_F(KeyboardOnPty, KeysTypedAroundTheCursorReplyStay) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pty_.type("x\x1b[7;9Ry\x1b[?62cz");
  settle();
  EXPECT_EQ(keyboard_.askCursor(out[1], 1000), (Position{7, 9}));
  char asked[16] = {};
  EXPECT_EQ(read(out[0], asked, sizeof asked), 7);
  EXPECT_STREQ(asked, "\x1b[6n\x1b[c");
  for (char c : std::string("xyz"))
    EXPECT_EQ(keyboard_.waitKey(), (Key{static_cast<std::uint8_t>(c), 0}));
  close(out[0]);
  close(out[1]);
}

TEST_F(KeyboardOnPty, WatchedDescriptorRunsItsWake) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  int woken = 0;
  keyboard_.watch(wake[0], [&] {
    char byte;
    ASSERT_EQ(read(wake[0], &byte, 1), 1);
    ++woken;
    pty_.type("k");
  });
  ASSERT_EQ(write(wake[1], "w", 1), 1);
  EXPECT_EQ(keyboard_.waitKey(), (Key{'k', 0}));
  EXPECT_EQ(woken, 1);
  close(wake[0]);
  close(wake[1]);
}

// A wait on the readiness (a receive waiting for a byte or a key) wakes for the watched
// descriptor too, and asking the readiness then runs the wake.
TEST_F(KeyboardOnPty, ReadinessWakesForTheWatchedDescriptor) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  int woken = 0;
  keyboard_.watch(wake[0], [&] {
    char byte;
    ASSERT_EQ(read(wake[0], &byte, 1), 1);
    ++woken;
  });
  auto wakes = [&] {
    pollfd p{keyboard_.readiness().wakeDescriptor(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  EXPECT_FALSE(wakes());
  ASSERT_EQ(write(wake[1], "w", 1), 1);
  EXPECT_TRUE(wakes());
  EXPECT_FALSE(keyboard_.readiness().isReady());
  EXPECT_EQ(woken, 1);
  EXPECT_FALSE(wakes());
  pty_.type("k");
  settle();
  EXPECT_TRUE(wakes());
  EXPECT_TRUE(keyboard_.readiness().isReady());
  EXPECT_EQ(woken, 1);
  close(wake[0]);
  close(wake[1]);
}

TEST(TerminalKeyboard, HangUpEndsTheWait) {
  testsupport::PseudoTerminal pty(testsupport::PseudoTerminal::Modes::AsOpened);
  TerminalKeyboard keyboard(pty.slave(), -1);
  pty.closeFarEnd();
  EXPECT_THROW(keyboard.waitKey(), StopRequested);
  EXPECT_EQ(keyboard.readiness().wakeDescriptor(), -1);
}

}  // namespace
}  // namespace vorlix
