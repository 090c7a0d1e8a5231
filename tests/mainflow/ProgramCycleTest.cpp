// The program cycle on in-memory parts: how each way out (quit, failure stop, stop request)
// leaves the screen and the channels, that a finished transfer starts the cycle again, and the
// number and location each call that can fail shows when it does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ControlBytes.h"
#include "core/LineErrors.h"
#include "core/StopRequested.h"
#include "mainflow/ProgramCycle.h"
#include "serial/SerialLink.h"
#include "support/InMemoryWorld.h"

namespace vorlix {
namespace {

using testsupport::FsOp;
using testsupport::InMemoryWorld;

// The parts main() joins, in memory; the command tail names COM1 at 19200 bit/s, so that
// start-up asks nothing.
struct ProgramWorld : InMemoryWorld {
  ProgramWorld() { state.commandTail = "1t"; }
  ProgramEnd run() { return programCycle(services, driver, state); }
  ProgramState state;
};

class ProgramCycleTest : public ::testing::Test, public ProgramWorld {};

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
  keyboard.push(testsupport::testKeys::kEnter);
  waiter.steps.push_back([this] { driver.receive(1, "abc"); });
  waiter.steps.push_back([] { throw StopRequested(); });
  EXPECT_EQ(run(), ProgramEnd::StopRequest);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(rowStartingWith("Error"), "");
  // The transfer screen stays down to the counter, which the cursor stood behind; the shell
  // goes on at the start of the next row, and no text of the screen is left there or below.
  EXPECT_NE(display.rowText(10).find("Receive file: NEW.DO"), std::string::npos);
  EXPECT_EQ(display.rowText(20).substr(28, 4), " 3  ");
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(display.rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(console.cursor(), (Position{21, 1}));
}

TEST_F(ProgramCycleTest, AFinishedTransferStartsTheCycleAgainAtStartUp) {
  keyboard.type("r");
  keyboard.type("new.do");
  keyboard.push(testsupport::testKeys::kEnter);
  waiter.steps.push_back([this] { driver.receive(1, "abc"); });
  waiter.steps.push_back([this] { keyboard.type(" q"); });  // ends the receive, then quits
  EXPECT_EQ(run(), ProgramEnd::Quit);
  EXPECT_EQ(fs.content("/work/NEW.DO"), "abc");
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(display.rowText(14).substr(31, 6), "<Q>uit");  // the menu came again
}

// Each case makes one call fail and the program cycle stops there with that call's number and
// location. The keys reach the place; the fault is set before the run, or when the screen
// or the receive gets to it. Every location the cycle can report has a case; those whose calls
// cannot fail, and those of start-up, before the cycle, are not here (see kCallSites).
TEST(ProgramCycleFailures, EachCallThatFailsStopsTheCycleWithItsNumberAndLocation) {
  using Arrange = std::function<void(ProgramWorld&)>;
  struct Case {
    const char* fault;
    CallSite site;
    int number;
    std::string keys;
    Arrange arrange;
  };
  const std::string receiveNew = "rnew.do\r";
  const std::string sendOut = "sout.do\rg";  // "g" starts the send
  const std::string fullReceiveBuffer(SerialLink::kBufferSize, 'b');
  // The receive's block write comes once the 1025th byte is taken.
  auto blockArrives = [&](ProgramWorld& w) {
    w.atWaits({[&w, &fullReceiveBuffer] { w.driver.receive(1, fullReceiveBuffer); },
               [&w] { w.driver.receive(1, "Z"); }});
  };
  auto lineErrorAtTheStartKey = [](ProgramWorld& w) {
    w.whenScreenShows("then any key", [&w] { w.driver.receive(1, 'x', lineErrors::kFraming); });
  };
  auto fileToSend = [](std::size_t length) {
    return [length](ProgramWorld& w) { w.fs.addFile("/work/OUT.DO", std::string(length, 'o')); };
  };
  const std::vector<Case> cases = {
      {"the trace file VORLIX_TRACE names is a directory", CallSite::TraceFile, 75, "",
       [](ProgramWorld& w) {
         w.fs.addDirectory("/work/t");
         w.state.trace = TraceTarget{&w.fs, "t"};
       }},
      {"the port cannot be opened", CallSite::OpenLink, 68, "",
       [](ProgramWorld& w) { w.driver.failStartWith(1, 68); }},
      {"the listing's directory may not be read", CallSite::ChooserFirstMatch, 75, "r",
       [](ProgramWorld& w) { w.fs.failNext(FsOp::ListDirectory, FsCondition::AccessDenied); }},
      {"the directory fails when the chosen name is looked for", CallSite::ChooserExistence, 57,
       receiveNew,
       [](ProgramWorld& w) { w.fs.failAfter(FsOp::ListDirectory, 1, FsCondition::Io); }},
      {"the received file may not be created", CallSite::ReceiveOpenFile, 75, receiveNew,
       [](ProgramWorld& w) { w.fs.failCreate("/work/NEW.DO", FsCondition::AccessDenied); }},
      {"a byte comes with a framing error", CallSite::ReceiveReadBytes, 57, receiveNew,
       [](ProgramWorld& w) {
         w.atWaits({[&w] {
           w.driver.receive(1, 'x', lineErrors::kFraming);
           w.driver.receive(1, "after");
         }});
       }},
      {"the XOFF write fails with a modem-line timeout (24)", CallSite::ReceiveWriteXoff, 24,
       receiveNew,
       [&](ProgramWorld& w) {
         w.driver.failSendWith(1, 24);
         blockArrives(w);
       }},
      {"the disk is full at a block", CallSite::ReceiveWriteBlock, 61, receiveNew,
       [&](ProgramWorld& w) {
         w.fs.failNext(FsOp::Write, FsCondition::NoSpace);
         blockArrives(w);
       }},
      {"the XON write fails with an input/output error (57)", CallSite::ReceiveWriteXon, 57,
       receiveNew,
       [&](ProgramWorld& w) {
         w.driver.onSend([&w](int, std::uint8_t byte) {
           if (byte == kXoff) w.driver.failSendWith(1, 57);
         });
         blockArrives(w);
       }},
      {"the disk is full at the rest", CallSite::ReceiveWriteRest, 61, receiveNew,
       [](ProgramWorld& w) {
         w.fs.failNext(FsOp::Write, FsCondition::NoSpace);
         w.atWaits({[&w] { w.driver.receive(1, "abc"); }, [&w] { w.keyboard.type(" "); }});
       }},
      {"the received file's close fails", CallSite::ReceiveCloseAll, 57, receiveNew,
       [](ProgramWorld& w) {
         w.fs.failNext(FsOp::Close, FsCondition::Io);
         w.atWaits({[&w] { w.driver.receive(1, "abc"); }, [&w] { w.keyboard.type(" "); }});
       }},
      {"the disk is full when a stop cuts the receive short", CallSite::ReceiveSaveBeforeStop, 61,
       receiveNew,
       [](ProgramWorld& w) {
         w.fs.failNext(FsOp::Write, FsCondition::NoSpace);
         w.atWaits({[&w] { w.driver.receive(1, "abc"); }, [] { throw StopRequested(); }});
       }},
      {"the file to send may not be opened", CallSite::SendOpenFile, 75, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.fs.failAlways(FsOp::Open, FsCondition::AccessDenied, "/work/OUT.DO");
       }},
      // Before the transfer screen the send measures the file, reads its first two bytes and
      // goes back to its start (three seeks and a read), to tell a tokenised BASIC program.
      {"the file's first bytes cannot be read", CallSite::SendListProgram, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(30)(w);
         w.fs.failNext(FsOp::Read, FsCondition::Io);
       }},
      {"the length fails before a chunk", CallSite::SendLength, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(30)(w);
         w.fs.failAfter(FsOp::Seek, 3, FsCondition::Io);
       }},
      {"a chunk cannot be read", CallSite::SendReadChunk, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(30)(w);
         w.fs.failAfter(FsOp::Read, 1, FsCondition::Io);
       }},
      {"the last chunk cannot be read", CallSite::SendReadLast, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.fs.failAfter(FsOp::Read, 1, FsCondition::Io);
       }},
      // A length is a seek to the end and one back.
      {"the length fails before the last chunk", CallSite::SendLengthLast, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.fs.failAfter(FsOp::Seek, 5, FsCondition::Io);
       }},
      {"the length fails for the final count", CallSite::SendLengthFinal, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.fs.failAfter(FsOp::Seek, 7, FsCondition::Io);
       }},
      {"a line error waits before a chunk", CallSite::SendDrainRead, 57, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         lineErrorAtTheStartKey(w);
       }},
      {"more bytes came than the buffer holds before a chunk", CallSite::SendDrainRead, 69, sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.whenScreenShows("then any key", [&w, &fullReceiveBuffer] {
           w.driver.receive(1, fullReceiveBuffer + "!");
         });
       }},
      {"the device goes away while the laptop holds the line", CallSite::SendXonWaitRead, 57,
       sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.whenScreenShows("then any key", [&w] {
           w.driver.receive(1, kXoff);
           w.driver.endReception(1);
         });
       }},
      {"a chunk's write fails with an input/output error (57)", CallSite::SendWriteChunk, 57,
       sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.driver.failSendWith(1, 57);
       }},
      {"the end-of-file byte's write fails with a modem-line timeout (24)", CallSite::SendWriteEof,
       24, sendOut + "y",
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.driver.onSend([&w](int, std::uint8_t) {
           if (w.driver.sent(1).size() == 3) w.driver.failSendWith(1, 24);
         });
       }},
      {"the sent file's close fails", CallSite::SendCloseAll, 57, sendOut + "n",
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.fs.failNext(FsOp::Close, FsCondition::Io);
       }},
      {"the trace file may no longer be opened when the send begins", CallSite::SendOpenTrace, 75,
       sendOut,
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.state.trace = TraceTarget{&w.fs, "t"};
         w.whenScreenShows("then any key", [&w] {
           w.fs.failOpen("/work/t", Access::WriteOnly, FsCondition::AccessDenied);
         });
       }},
      {"a line error comes with the laptop's last bytes", CallSite::SendSettleRead, 57,
       sendOut + "n",
       [&](ProgramWorld& w) {
         fileToSend(3)(w);
         w.driver.onSend([&w](int, std::uint8_t) {
           if (w.driver.sent(1).size() != 3) return;
           w.driver.receive(1, kXon);
           w.driver.receive(1, 'x', lineErrors::kFraming);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ProgramWorld w;
    w.keyboard.type(c.keys);
    c.arrange(w);
    ProgramEnd end = ProgramEnd::Quit;
    EXPECT_NO_THROW(end = w.run());
    EXPECT_EQ(end, ProgramEnd::FailureStop);
    EXPECT_EQ(w.rowStartingWith("Error"), "Error " + std::to_string(c.number) + " at pgm-ctr: " +
                                              std::to_string(locationNumber(c.site)));
    EXPECT_EQ(w.channels.size(), 0u);
  }
  std::set<CallSite> covered, reported;
  for (const Case& c : cases) covered.insert(c.site);
  for (const CallSiteReporting& entry : kCallSites) {
    if (entry.reporting == Reporting::Reported) reported.insert(entry.site);
  }
  EXPECT_EQ(covered, reported) << "a location the cycle reports has no case, or one has a case "
                                  "but is not marked Reported in kCallSites";
}

}  // namespace
}  // namespace vorlix
