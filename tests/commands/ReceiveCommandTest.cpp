// `vorlix receive` on in-memory parts: every byte stored with XOFF and XON around each block,
// the ends (a 26 and then a quiet line, a quiet line alone), --append, the refusal of an
// existing file, the failures and a stop, each with every byte taken written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/CommandWorld.h"
#include "commands/ReceiveCommand.h"
#include "commands/TransferReport.h"
#include "core/ControlBytes.h"

namespace vorlix::testsupport {
namespace {

const std::string kEnd(1, kEndOfFile);
const std::string kPause = std::string(1, kXoff) + std::string(1, kXon);

class ReceiveCommandTest : public ::testing::Test, public CommandWorld {
 public:
  CommandOutcome receive(const std::string& file) {
    options.kind = CommandKind::Receive;
    options.file = file;
    CommandServices parts = services();
    return receiveCommand(options, parts);
  }
  // The laptop saves `bytes` in pieces the link's buffer has room for, one every 100 ms from
  // `from` on; the moment of the last piece.
  LinkClock::Nanos laptopSaves(const std::string& bytes, LinkClock::Nanos from = 100ms) {
    LinkClock::Nanos at = from;
    for (std::size_t i = 0; i < bytes.size(); i += 500) {
      at = from + static_cast<long>(i / 500) * 100ms;
      laptopSends(at, bytes.substr(i, 500));
    }
    return at;
  }
  TransferOptions options;
};

// When the receive ends, from the laptop's pieces (each at its moment).
struct EndCase {
  std::string name;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;
  std::optional<std::chrono::milliseconds> untilQuiet;
  std::chrono::milliseconds endsAt;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiveEnds : public ReceiveCommandTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReceiveEnds, WhenTheLineIsQuietAfterTheEnd) {
  const EndCase& c = GetParam();
  std::string all;
  for (const auto& [at, bytes] : c.pieces) {
    laptopSends(at, bytes);
    all += bytes;
  }
  // Whatever comes later is no part of the file.
  laptopSends(c.endsAt + 1ms, "late");
  options.untilQuiet = c.untilQuiet;
  EXPECT_EQ(receive("got.do"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(clock.now(), LinkClock::Nanos(c.endsAt));
  EXPECT_EQ(fs.content("/work/got.do"), all);
  EXPECT_FALSE(driver.started(1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveEnds,
    ::testing::Values(
        EndCase{"a 26, then a second's quiet", {{10ms, "10 PRINT\r\n" + kEnd}}, {}, 1010ms},
        EndCase{"a 26 inside the file", {{10ms, "a" + kEnd}, {900ms, "b" + kEnd}}, {}, 1900ms},
        EndCase{"a file without 26 waits for one",
                {{10ms, "no end"}, {3000ms, "mark" + kEnd}},
                {},
                4000ms},
        EndCase{"quiet alone", {{10ms, "no end"}, {1500ms, "more"}}, 2000ms, 3500ms},
        EndCase{"quiet alone, a 26 no matter", {{10ms, "x" + kEnd}}, 300ms, 310ms},
        EndCase{"the quiet before the first byte counts for nothing",
                {{5000ms, "late start" + kEnd}},
                2000ms,
                7000ms}));

// The far end closes the line in the quiet after its bytes: after the laptop's own end, the
// 26, the file is whole; after anything else it is cut short.
struct ClosedCase {
  std::string name;
  std::string sent;
  CommandOutcome outcome;
  std::string summaryEnd;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiveLineClosed : public ReceiveCommandTest,
                          public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ReceiveLineClosed, AfterThe26EndsTheFileWhole) {
  const ClosedCase& c = GetParam();
  const LinkClock::Nanos last = laptopSaves(c.sent);
  clock.at(last + 500ms, [this] { driver.endReception(1); });
  EXPECT_EQ(receive("closed.do"), c.outcome) << status.text;
  EXPECT_EQ(fs.content("/work/closed.do"), c.sent);
  const std::string summary = "received " +
                              groupedNumber(static_cast<std::int64_t>(c.sent.size())) +
                              " bytes in " + c.summaryEnd + "\n";
  EXPECT_NE(status.text.find(summary), std::string::npos) << status.text;
  EXPECT_EQ(status.text.find("error") == std::string::npos, c.outcome == CommandOutcome::Done)
      << status.text;
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveLineClosed,
    ::testing::Values(ClosedCase{"after the 26", "10 PRINT\r\n" + kEnd, CommandOutcome::Done,
                                 "0.0 s, the line closed after the end"},
                      ClosedCase{"after a 26 and two blocks", std::string(2100, 'b') + kEnd,
                                 CommandOutcome::Done, "0.4 s, the line closed after the end"},
                      ClosedCase{"after a 26 inside the file", "a" + kEnd + "b",
                                 CommandOutcome::Failed, "0.0 s, cut short"}));

TEST_F(ReceiveCommandTest, EveryByteValueStoredWithAPauseAroundEachBlock) {
  std::string file;
  for (int round = 0; round < 12; ++round) {
    for (int value = 0; value < 256; ++value) file += static_cast<char>(value);
  }
  file += kEnd;  // 3,073 bytes: blocks at 1,500, 2,000 and 3,000 bytes in
  laptopSaves(file);
  EXPECT_EQ(receive("all.bin"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(fs.content("/work/all.bin"), file);
  EXPECT_EQ(driver.sent(1), kPause + kPause + kPause);
  // 0.6 s is too short for a rate.
  EXPECT_NE(status.text.find("\nreceived 3,073 bytes in 0.6 s\n"), std::string::npos)
      << status.text;
}

TEST_F(ReceiveCommandTest, StandardOutputGetsTheBlocksAndTheRest) {
  const std::string file = std::string(2500, 'o') + kEnd;
  laptopSaves(file);
  EXPECT_EQ(receive("-"), CommandOutcome::Done);
  EXPECT_EQ(output.bytes, file);
  EXPECT_EQ(output.writes, 3);  // two blocks, then the rest
  EXPECT_EQ(driver.sent(1), kPause + kPause);
  EXPECT_NE(status.text.find("receiving into standard output"), std::string::npos);
  EXPECT_NE(status.text.find("SAVE \"COM:88N1E\""), std::string::npos);
}

TEST_F(ReceiveCommandTest, AnExistingFileIsRefusedWithoutAppendAndKept) {
  fs.addFile("/work/old.do", "old contents");
  EXPECT_EQ(receive("old.do"), CommandOutcome::Failed);
  EXPECT_EQ(status.text,
            "vorlix: old.do already exists: --append adds to it, or name a new file\n");
  EXPECT_EQ(fs.content("/work/old.do"), "old contents");
  EXPECT_FALSE(portStarted());
}

TEST_F(ReceiveCommandTest, AppendAddsAtTheOldEndMark) {
  fs.addFile("/work/log.do", "first\r\n" + kEnd);
  laptopSaves("second\r\n" + kEnd);
  options.append = true;
  EXPECT_EQ(receive("log.do"), CommandOutcome::Done);
  EXPECT_EQ(fs.content("/work/log.do"), "first\r\nsecond\r\n" + kEnd);
}

TEST_F(ReceiveCommandTest, AStopWritesEveryByteTakenAndReleasesThePort) {
  const std::string taken = std::string(1500, 't');  // one block written, the rest in memory
  const LinkClock::Nanos last = laptopSaves(taken);
  stopAt(last + 200ms);
  EXPECT_EQ(receive("part.do"), CommandOutcome::Stopped);
  EXPECT_EQ(fs.content("/work/part.do"), taken);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_NE(status.text.find("received 1,500 bytes in 0.2 s, stopped\n"), std::string::npos)
      << status.text;
}

// A file the receive created and got nothing for is removed again, however the receive ended,
// so that the same command can run again; a file that was there before is never touched.
TEST_F(ReceiveCommandTest, AFileItCreatedIsRemovedWhenNothingCame) {
  struct Case {
    std::string name;
    std::optional<std::string> before;  // the file's content before the receive
    bool append;
    std::function<void(ReceiveCommandTest&)> end;
    CommandOutcome outcome;
  };
  const auto stop = [](ReceiveCommandTest& w) { w.stopAt(w.clock.now() + 200ms); };
  const auto peerGone = [](ReceiveCommandTest& w) {
    w.clock.at(w.clock.now() + 200ms, [&w] { w.driver.endReception(1); });
  };
  const std::vector<Case> cases{
      // A stop stays with the world: the peer goes first.
      {"the peer gone before the first byte", std::nullopt, false, peerGone,
       CommandOutcome::Failed},
      {"a stop before the first byte", std::nullopt, false, stop, CommandOutcome::Stopped},
      {"--append to a missing file, stopped", std::nullopt, true, stop, CommandOutcome::Stopped},
      {"--append to an existing file, stopped", "old\x1a tail", true, stop,
       CommandOutcome::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) fs.addFile("/work/none.do", *c.before);
    options.append = c.append;
    c.end(*this);
    EXPECT_EQ(receive("none.do"), c.outcome);
    EXPECT_EQ(fs.exists("/work/none.do"), c.before.has_value());
    if (c.before) {
      EXPECT_EQ(fs.content("/work/none.do"), *c.before);
      fs.remove("/work/none.do");
    }
  }
}

TEST_F(ReceiveCommandTest, TheSameCommandRunsAgainAfterAReceiveThatGotNothing) {
  clock.at(200ms, [this] { driver.endReception(1); });
  EXPECT_EQ(receive("none.do"), CommandOutcome::Failed);
  laptopSaves("again" + kEnd, clock.now() + 100ms);
  EXPECT_EQ(receive("none.do"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(fs.content("/work/none.do"), "again" + kEnd);
}

struct ReceiveFailureCase {
  std::string name;
  std::string file;
  std::function<void(ReceiveCommandTest&)> arrange;
  std::string line;
  std::string stored;   // what the file (or standard output) holds afterwards
  std::string summary;  // the summary line, when one is told (its time left out: "_")
};

void PrintTo(const ReceiveFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiveFailure : public ReceiveCommandTest,
                       public ::testing::WithParamInterface<ReceiveFailureCase> {};

TEST_P(ReceiveFailure, IsToldAndKeepsWhatWasTaken) {
  const ReceiveFailureCase& c = GetParam();
  c.arrange(*this);
  options.quiet = true;
  EXPECT_EQ(receive(c.file), CommandOutcome::Failed);
  ASSERT_GE(status.text.size(), c.line.size()) << status.text;
  EXPECT_EQ(status.text.substr(status.text.size() - c.line.size()), c.line) << status.text;
  if (c.file == "-") {
    EXPECT_EQ(output.bytes, c.stored);
  } else if (!c.stored.empty()) {
    EXPECT_EQ(fs.content("/work/" + c.file), c.stored);
  }
  if (!c.summary.empty()) {
    // The summary's count, then (after the time) how it ended.
    const std::size_t time = c.summary.find(" in ");
    const std::size_t from = status.text.find(c.summary.substr(0, time + 4));
    ASSERT_NE(from, std::string::npos) << status.text;
    const std::string line = status.text.substr(from, status.text.find('\n', from) - from);
    const std::string ending = c.summary.substr(c.summary.find(" s, ", time));
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ending.size())), ending) << line;
  }
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveFailure,
    ::testing::Values(
        ReceiveFailureCase{"no port", "new.do",
                           [](ReceiveCommandTest& w) { w.driver.setPresent(1, false); },
                           "vorlix: error 68: no such serial port (COM1: /dev/ttyUSB0)\n", "", ""},
        ReceiveFailureCase{"peer gone", "gone.do",
                           [](ReceiveCommandTest& w) {
                             const auto last = w.laptopSaves(std::string(1800, 'g'));
                             w.clock.at(last + 50ms, [&w] { w.driver.endReception(1); });
                           },
                           "vorlix: error 57: input/output error (COM1: /dev/ttyUSB0)\n",
                           std::string(1800, 'g'), "received 1,800 bytes in _ s, cut short"},
        ReceiveFailureCase{
            "line error", "noisy.do",
            [](ReceiveCommandTest& w) {
              w.laptopSends(100ms, "kept");
              w.clock.at(200ms, [&w] { w.driver.receive(1, 'x', lineErrors::kFraming); });
            },
            "vorlix: error 57: input/output error (COM1: /dev/ttyUSB0)\n", "kept", ""},
        ReceiveFailureCase{"disk full", "full.do",
                           [](ReceiveCommandTest& w) {
                             w.laptopSaves(std::string(1500, 'd') + kEnd);
                             w.fs.shortWriteNext(700);
                           },
                           "vorlix: error 61: disk full (full.do)\n", std::string(700, 'd'),
                           "received 1,500 bytes in _ s, cut short: 700 of them written"},
        ReceiveFailureCase{"standard output full", "-",
                           [](ReceiveCommandTest& w) {
                             w.laptopSaves(std::string(2600, 'd') + kEnd);
                             w.output.room = 1500;
                           },
                           "vorlix: error 61: disk full (standard output)\n",
                           std::string(1500, 'd'),
                           "received 2,500 bytes in _ s, cut short: 1,500 of them written"},
        ReceiveFailureCase{"missing directory", "no/such.do", [](ReceiveCommandTest&) {},
                           "vorlix: error 76: path not found (no/such.do)\n", "", ""}));

}  // namespace
}  // namespace vorlix::testsupport
