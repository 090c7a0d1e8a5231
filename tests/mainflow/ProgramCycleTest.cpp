// The program cycle on in-memory parts: how each way out (quit, failure stop, stop request)
// leaves the screen and the channels, and that a finished transfer starts the cycle again.
#include <gtest/gtest.h>

#include <string>

#include "core/StopRequested.h"
#include "mainflow/ProgramCycle.h"
#include "transfers/TransferFixture.h"

namespace vorlix {
namespace {

using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::FakeKeyboard;
using testing::FakePortDriver;
using testing::ScriptedWaiter;

// The parts main() joins, in memory; the command tail names COM1 at 19200 bit/s, so that
// start-up asks nothing.
class ProgramCycleTest : public ::testing::Test {
 protected:
  ProgramCycleTest() { state.commandTail = "1t"; }
  ProgramEnd run() { return programCycle(services, driver, state); }
  // The first row whose text starts with `prefix`, without its trailing blanks; "" for none.
  std::string rowStartingWith(const std::string& prefix) const {
    for (int row = 1; row <= 25; ++row) {
      std::string text = display.rowText(row);
      if (text.rfind(prefix, 0) != 0) continue;
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
    return "";
  }

  FakeDisplay display;
  FakeKeyboard keyboard;
  Console console{display, keyboard};
  FakePortDriver driver;
  FakeFileSystem fs;
  ChannelList channels;
  DiskFiles files{channels, fs};
  DirectorySearch search{fs};
  ScriptedWaiter waiter;
  Services services{console, channels, files, search, waiter};
  ProgramState state;
};

TEST_F(ProgramCycleTest, QuitAtTheMenuClosesTheLinkAndEndsTheCycle) {
  keyboard.type("q");
  EXPECT_EQ(run(), ProgramEnd::Quit);
  ASSERT_TRUE(driver.startedWith(1).has_value());
  EXPECT_EQ(driver.startedWith(1)->speed, 19200);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(rowStartingWith("Error"), "");
}

TEST_F(ProgramCycleTest, AFailureShowsItsNumberAndLocationAndClosesEveryChannel) {
  driver.failStartWith(1, 68);  // the port cannot be opened
  EXPECT_EQ(run(), ProgramEnd::FailureStop);
  EXPECT_EQ(rowStartingWith("Error"),
            "Error 68 at pgm-ctr: " + std::to_string(locationNumber(CallSite::OpenLink)));
  EXPECT_EQ(channels.size(), 0u);
}

TEST_F(ProgramCycleTest, AStopRequestDuringATransferClosesEveryChannelWithoutAMessage) {
  keyboard.type("r");
  keyboard.type("new.do");
  keyboard.push(testing::testKeys::kEnter);
  waiter.steps.push_back([] { throw StopRequested(); });
  EXPECT_EQ(run(), ProgramEnd::StopRequest);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(rowStartingWith("Error"), "");
}

TEST_F(ProgramCycleTest, AFinishedTransferStartsTheCycleAgainAtStartUp) {
  keyboard.type("r");
  keyboard.type("new.do");
  keyboard.push(testing::testKeys::kEnter);
  waiter.steps.push_back([this] { driver.receive(1, "abc"); });
  waiter.steps.push_back([this] { keyboard.type(" q"); });  // ends the receive, then quits
  EXPECT_EQ(run(), ProgramEnd::Quit);
  EXPECT_EQ(fs.content("/work/NEW.DO"), "abc");
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(display.rowText(14).substr(31, 6), "<Q>uit");  // the menu came again
}

}  // namespace
}  // namespace vorlix
