// The cable from an emulated UART to a Linux tty, on a pseudo-terminal whose far end the test
// plays: what the UART transmits reaches the far end, what the far end sends comes out of
// receive() with the listener told, and a far end that goes away is reported once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "serial/pc/cables/TtyLine.h"
#include "serial/ports/FakeSystemTree.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

// Waits for an event; the time-out only bounds a test that has already failed.
template <class Happened>
bool waitFor(Happened happened) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!happened()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class CountingListener : public LineListener {
 public:
  void lineChanged() override { ++changes; }
  std::atomic<int> changes{0};
};

class TtyLineTest : public ::testing::Test {
 protected:
  FakeSystemTree tree;  // its lock directories, so that nothing is written outside it
  PseudoTerminal pty;
  TtyLine line{pty.slavePath(), tree.roots()};
};

TEST_F(TtyLineTest, PluggedInItCarriesBytesBothWays) {
  CountingListener listener;
  line.setListener(&listener);
  line.connect();
  ASSERT_TRUE(line.connected());
  EXPECT_TRUE(line.transmit('a'));
  EXPECT_EQ(pty.readFar(1), "a");

  ASSERT_TRUE(pty.writeFar("b"));
  std::optional<LineSymbol> symbol;
  EXPECT_TRUE(waitFor([&] { return (symbol = line.receive()).has_value(); }));
  EXPECT_EQ(symbol, (LineSymbol{'b', 0}));
  EXPECT_GT(listener.changes.load(), 0);
  line.setListener(nullptr);
  line.disconnect();
  EXPECT_FALSE(line.connected());
}

TEST_F(TtyLineTest, AFarEndThatGoesAwayIsReportedOnce) {
  std::atomic<int> reports{0};
  line.setGoneHandler([&reports] { ++reports; });
  line.connect();
  pty.closeFarEnd();
  EXPECT_TRUE(waitFor([&] { return reports.load() > 0; }));
  EXPECT_TRUE(line.gone());
  EXPECT_FALSE(line.receive().has_value());
  line.disconnect();
  EXPECT_EQ(reports.load(), 1);
}

}  // namespace
}  // namespace vorlix::testsupport
