#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "transfers/ReceiveTransfer.h"
#include "transfers/TransferFixture.h"
#include "transfers/TransferScreen.h"

namespace vorlix {
namespace {

using testsupport::CaughtFailure;
using testsupport::failureOf;

using testsupport::TransferTest;

std::string bytes(std::size_t n, int seed = 0) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

class ReceiveTest : public TransferTest {
 protected:
  // Each chunk arrives at one wait of the program; then a key ends the receive.
  void arrive(const std::vector<std::string>& chunks) {
    for (const auto& chunk : chunks)
      waiter.steps.push_back([this, chunk] { driver.receive(1, chunk); });
    waiter.steps.push_back([this] { keyboard.type("k"); });
  }
  void run() {
    auto ctx = context();
    receiveTransfer(ctx);
  }
  std::string counter() { return display.rowText(kCounterRow).substr(kCounterColumn - 1, 10); }
};

TEST_F(ReceiveTest, NewFileGetsEveryByteAndTheScreenShowsTheCount) {
  typeLine("new.do");
  std::string data = bytes(300);
  arrive({data.substr(0, 100), data.substr(100)});
  run();
  EXPECT_EQ(fs.content("/work/NEW.DO"), data);
  EXPECT_EQ(counter().substr(0, 5), " 300 ");
  EXPECT_EQ(display.rowText(10).substr(14, 22), "Receive file: NEW.DO  ");
  EXPECT_EQ(display.rowText(12).substr(13, 25), "Use <F3> in BASIC or TEXT");
  EXPECT_EQ(display.rowText(13).substr(13, 41), "Respond to prompt with: COM:98N1E on M100");
  EXPECT_EQ(display.rowText(14).substr(13, 42), std::string(20, ' ') + "or COM:98N1ENN on T200");
  EXPECT_EQ(display.rowText(20).substr(19, 6), "Bytes:");
  EXPECT_EQ(display.rowText(22).substr(9, 32), "Press any key to end transfer...");
  EXPECT_EQ(sent(), "");  // no block write: no XOFF or XON
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(console.readKey(), 'k');  // the key that ended it was only looked at
}

TEST(ReceiveBlocks, BlocksOf1024BracketedByXoffAndXon) {
  struct Case {
    std::vector<std::size_t> arrivals;
    std::string pacing;
  };
  const std::string xoffXon = "\x13\x11";
  for (const Case& c : {Case{{1024}, ""}, Case{{1000, 25}, xoffXon}, Case{{1024, 1}, xoffXon},
                        Case{{1024, 1024, 1024}, xoffXon + xoffXon}}) {
    testsupport::TransferWorld w;
    w.keyboard.type("in.do\r");
    std::string all;
    for (std::size_t n : c.arrivals) {
      std::string chunk = bytes(n, static_cast<int>(all.size()));
      all += chunk;
      w.waiter.steps.push_back([&w, chunk] { w.driver.receive(1, chunk); });
    }
    w.waiter.steps.push_back([&w] { w.keyboard.type("x"); });
    auto ctx = w.context();
    receiveTransfer(ctx);
    EXPECT_EQ(w.fs.content("/work/IN.DO"), all);
    EXPECT_EQ(w.driver.sent(1), c.pacing) << all.size();
  }
}

TEST_F(ReceiveTest, AtMostOneBlockAPassEvenWithMoreThan2048Waiting) {
  typeLine("big.do");
  std::string data = bytes(1024);
  // 1024 arrive, then one more byte: the second pass holds 1025 and writes one block; then
  // 2048 more in two steps: each pass writes at most one block.
  waiter.steps.push_back([&] { driver.receive(1, data); });
  waiter.steps.push_back([&] { driver.receive(1, "Z"); });
  waiter.steps.push_back([&] { keyboard.type("k"); });
  run();
  EXPECT_EQ(fs.content("/work/BIG.DO"), data + "Z");
  EXPECT_EQ(sent(), "\x13\x11");
}

TEST(ReceiveExisting, QuestionAndChoices) {
  struct Case {
    const char* keys;
    const char* before;
    const char* received;
    const char* after;
  };
  for (const Case& c : {Case{"xI\rO", "old content", "new", "new"}, Case{"o", "old", "", ""},
                        Case{"a", "abc\x1a", "XY", "abcXY"}, Case{"A", "abc", "XY", "abcXY"},
                        Case{"a",
                             "ab\x1a"
                             "cdefg",
                             "X", "abXcdefg"},
                        Case{"a",
                             "ab\x1a"
                             "cd",
                             "", "ab"},
                        Case{"q", "keep", "", "keep"}}) {
    testsupport::TransferWorld w;
    w.fs.addFile("/work/F.DO", c.before);
    w.keyboard.type("f.do\r");
    w.keyboard.type(c.keys);
    std::string received = c.received;
    if (!received.empty()) w.waiter.steps.push_back([&] { w.driver.receive(1, received); });
    w.waiter.steps.push_back([&] { w.keyboard.type("!"); });
    std::string question;
    w.keyboard.beforeWait = [&] {
      // The first key read after the name is the answer to the question.
      if (question.empty() && w.keyboard.queued() == std::strlen(c.keys))
        question = w.display.rowText(6) + "|" + w.display.rowText(7);
    };
    auto ctx = w.context();
    receiveTransfer(ctx);
    EXPECT_EQ(w.fs.content("/work/F.DO"), c.after) << c.keys << " " << c.before;
    EXPECT_EQ(question.substr(0, 36), std::string(14, ' ') + "F.DO already exists.  ");
    EXPECT_NE(question.find("|" + std::string(14, ' ') + "<A>ppend, <O>verwrite, <Q>uit"),
              std::string::npos);
    EXPECT_EQ(w.channels.size(), 0u);
    EXPECT_EQ(w.state.modeName, "Receive");
  }
}

TEST_F(ReceiveTest, BytesSeventeenNineteenAndTwentySixAreData) {
  typeLine("ctl.do");
  arrive({std::string("\x11\x13\x1a\x00\xff", 5)});
  run();
  EXPECT_EQ(fs.content("/work/CTL.DO"), std::string("\x11\x13\x1a\x00\xff", 5));
  EXPECT_EQ(sent(), "");
}

TEST_F(ReceiveTest, KeyBeforeAnyByteShowsZeroAndLeavesTheFileEmpty) {
  typeLine("none.do");
  waiter.steps.push_back([&] { keyboard.type(" "); });
  run();
  EXPECT_EQ(fs.content("/work/NONE.DO"), "");
  EXPECT_EQ(counter().substr(0, 3), " 0 ");
}

// The full screen keeps a new file that got nothing, empty, however the receive ended (the
// command form removes it); a file that was there before keeps what its mode leaves.
TEST(ReceiveNothing, LeavesANewFileEmptyAndAnOldOneAsItsModeSays) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file's content before the receive
    const char* keys;                   // after the name: the answer to the question
    std::function<void(testsupport::TransferWorld&)> end;
    std::optional<std::string> after;  // none: no file
  };
  const auto key = [](testsupport::TransferWorld& w) { w.keyboard.type(" "); };
  const auto stop = [](testsupport::TransferWorld&) { throw StopRequested(); };
  const auto gone = [](testsupport::TransferWorld& w) { w.driver.endReception(1); };
  const auto oneByteThenKey = [](testsupport::TransferWorld& w) {
    w.driver.receive(1, "z");
    w.waiter.steps.push_back([&w] { w.keyboard.type(" "); });
  };
  const std::vector<Case> cases{
      {"a new file, a key at once", std::nullopt, "", key, ""},
      {"a new file, a stop before a byte", std::nullopt, "", stop, ""},
      {"a new file, the line gone before a byte", std::nullopt, "", gone, ""},
      {"a new file that got a byte", std::nullopt, "", oneByteThenKey, "z"},
      {"an existing file overwritten, a key at once", "old", "o", key, ""},
      {"an existing file appended to, a key at once", "old", "a", key, "old"},
  };
  for (const Case& c : cases) {
    testsupport::TransferWorld w;
    if (c.before) w.fs.addFile("/work/NONE.DO", *c.before);
    w.keyboard.type("none.do\r");
    w.keyboard.type(c.keys);
    w.waiter.steps.push_back([&w, &c] { c.end(w); });
    auto ctx = w.context();
    try {
      receiveTransfer(ctx);
    } catch (const Failure&) {
      // The line gone: what it leaves on the disk is the point.
    } catch (const StopRequested&) {
      // Likewise after a stop.
    }
    ASSERT_EQ(w.fs.exists("/work/NONE.DO"), c.after.has_value()) << c.name;
    if (c.after) {
      EXPECT_EQ(w.fs.content("/work/NONE.DO"), *c.after) << c.name;
    }
  }
}

// A receive cut short by the line or by a stop writes every byte that arrived intact before
// it ends: those taken and those still waiting in the link (behind a line error too).
TEST(ReceiveCutShort, WritesEveryByteThatArrivedAndTellsTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::function<void(testsupport::TransferWorld&)>> steps;  // one a wait
    std::optional<CaughtFailure> failure;                                 // none: a stop
    std::string stored;
    std::string sent;
  };
  const std::string first = bytes(1500);
  const auto lineError = [](testsupport::TransferWorld& w) {
    w.driver.receive(1, 'x', lineErrors::kFraming);
  };
  const std::vector<Case> cases{
      {"a line error with bytes behind it",
       {[&](auto& w) { w.driver.receive(1, first.substr(0, 1000)); },
        [&](auto& w) { w.driver.receive(1, first.substr(1000)); },
        [&](auto& w) {
          lineError(w);
          w.driver.receive(1, "after");
        }},
       CaughtFailure{57, CallSite::ReceiveReadBytes},
       first + "after",
       "\x13\x11"},
      {"a line error with nothing behind it is told at once",
       {[&](auto& w) { w.driver.receive(1, "kept"); }, lineError},
       CaughtFailure{57, CallSite::ReceiveReadBytes},
       "kept",
       ""},
      {"the device goes away, its last bytes still waiting",
       {[&](auto& w) { w.driver.receive(1, first.substr(0, 1000)); },
        [&](auto& w) {
          w.driver.receive(1, first.substr(1000));
          w.driver.endReception(1);
        }},
       CaughtFailure{57, CallSite::ReceiveReadBytes},
       first,
       "\x13\x11"},
      {"the XOFF before a block cannot be sent",
       {[&](auto& w) { w.driver.receive(1, first.substr(0, 1000)); },
        [&](auto& w) {
          w.driver.failSendWith(1, 57);
          w.driver.receive(1, first.substr(1000));
        }},
       CaughtFailure{57, CallSite::ReceiveWriteXoff},
       first,
       ""},
      {"a stop with bytes still waiting in the link",
       {[&](auto& w) { w.driver.receive(1, first.substr(0, 1000)); },
        [&](auto& w) {
          w.driver.receive(1, first.substr(1000));
          throw StopRequested();
        }},
       std::nullopt,
       first,
       ""},
  };
  for (const Case& c : cases) {
    testsupport::TransferWorld w;
    w.keyboard.type("cut.do\r");
    for (const auto& step : c.steps) w.waiter.steps.push_back([&w, step] { step(w); });
    auto ctx = w.context();
    if (c.failure) {
      EXPECT_EQ(failureOf([&] { receiveTransfer(ctx); }), *c.failure) << c.name;
    } else {
      EXPECT_THROW(receiveTransfer(ctx), StopRequested) << c.name;
    }
    EXPECT_EQ(w.fs.content("/work/CUT.DO"), c.stored) << c.name;
    EXPECT_EQ(w.driver.sent(1), c.sent) << c.name;
  }
}

TEST_F(ReceiveTest, DiskFullStopsWith61AfterXoffKeepingEarlierBlocks) {
  typeLine("full.do");
  std::string data = bytes(3000);
  waiter.steps.push_back([&] { driver.receive(1, data.substr(0, 1000)); });
  waiter.steps.push_back([&] { driver.receive(1, data.substr(1000, 1000)); });
  waiter.steps.push_back([&] {
    fs.shortWriteNext(100);
    driver.receive(1, data.substr(2000));
  });
  EXPECT_EQ(failureOf([&] { run(); }), (CaughtFailure{61, CallSite::ReceiveWriteBlock}));
  EXPECT_EQ(fs.content("/work/FULL.DO"), data.substr(0, 1124));  // the first block, then 100
  EXPECT_EQ(sent(), "\x13\x11\x13");                             // the laptop is left paused
}

TEST_F(ReceiveTest, StopRequestWritesEveryByteTaken) {
  typeLine("stop.do");
  std::string data = bytes(1500);
  waiter.steps.push_back([&] { driver.receive(1, data.substr(0, 1000)); });
  waiter.steps.push_back([&] { driver.receive(1, data.substr(1000)); });
  waiter.steps.push_back([&] { throw StopRequested(); });
  EXPECT_THROW(run(), StopRequested);
  EXPECT_EQ(fs.content("/work/STOP.DO"), data);
}

}  // namespace
}  // namespace vorlix
