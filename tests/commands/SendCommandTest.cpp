// `vorlix send` on in-memory parts: the bytes on the line, the byte 26 as chosen, a laptop
// that holds the line, the failures and a stop, and what standard error is told.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "commands/CommandWorld.h"
#include "commands/SendCommand.h"
#include "core/ControlBytes.h"

namespace vorlix::testsupport {
namespace {

std::string everyByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

const std::string kEnd(1, kEndOfFile);
using Nanos = LinkClock::Nanos;

class SendCommandTest : public ::testing::Test, public CommandWorld {
 protected:
  CommandOutcome send(const std::string& file, EndOfFileChoice eof = EndOfFileChoice::Unless26) {
    TransferOptions options;
    options.kind = CommandKind::Send;
    options.file = file;
    options.endOfFile = eof;
    options.quiet = quiet;
    options.tracePath = trace;
    options.fast = fast;
    options.xoffLatency = xoffLatency;
    CommandServices parts = services();
    return sendCommand(options, parts);
  }
  bool quiet = false;
  std::string trace;
  bool fast = false;
  std::optional<std::chrono::milliseconds> xoffLatency;
};

struct EndOfFileCase {
  std::string file;
  EndOfFileChoice choice;
  std::string expectedOnLine;
};

void PrintTo(const EndOfFileCase& c, std::ostream* os) {
  *os << c.file.size() << " bytes, choice " << static_cast<int>(c.choice);
}

class SendEndOfFile : public SendCommandTest,
                      public ::testing::WithParamInterface<EndOfFileCase> {};

TEST_P(SendEndOfFile, TheFileGoesWholeAndThe26AsChosen) {
  const EndOfFileCase& c = GetParam();
  fs.addFile("/work/prog.ba", c.file);
  EXPECT_EQ(send("prog.ba", c.choice), CommandOutcome::Done) << status.text;
  EXPECT_EQ(driver.sent(1), c.expectedOnLine);
  EXPECT_FALSE(driver.started(1));  // the port is released
  EXPECT_EQ(fs.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendEndOfFile,
    ::testing::Values(
        EndOfFileCase{"10 PRINT\r\n", EndOfFileChoice::Unless26, "10 PRINT\r\n" + kEnd},
        EndOfFileCase{"text" + kEnd, EndOfFileChoice::Unless26, "text" + kEnd},
        EndOfFileCase{"text" + kEnd, EndOfFileChoice::Always, "text" + kEnd + kEnd},
        EndOfFileCase{"text", EndOfFileChoice::Never, "text"},
        EndOfFileCase{"", EndOfFileChoice::Unless26, kEnd},
        EndOfFileCase{"", EndOfFileChoice::Never, ""},
        EndOfFileCase{everyByteValue(), EndOfFileChoice::Unless26, everyByteValue() + kEnd},
        EndOfFileCase{std::string(5000, 'x'), EndOfFileChoice::Never, std::string(5000, 'x')}));

TEST_F(SendCommandTest, StandardInputGoesAsItComesAndItsLast26Counts) {
  input.bytes = "abc" + std::string(300, 'y') + kEnd;
  EXPECT_EQ(send("-"), CommandOutcome::Done);
  EXPECT_EQ(driver.sent(1), input.bytes);
  EXPECT_NE(status.text.find("sent 304 bytes in "), std::string::npos) << status.text;
}

TEST_F(SendCommandTest, ALaptopThatHoldsTheLineIsShownAndWaitedFor) {
  status.terminal = true;
  fs.addFile("/work/long.do", std::string(2000, 'z'));
  driver.onSend([this](int, std::uint8_t) {
    if (driver.sent(1).size() == 100) {
      driver.receive(1, std::string(1, kXoff));
      clock.at(clock.now() + 3s, [this] { driver.receive(1, std::string(1, kXon)); });
    }
  });
  EXPECT_EQ(send("long.do"), CommandOutcome::Done);
  driver.onSend({});
  EXPECT_EQ(driver.sent(1), std::string(2000, 'z') + kEnd);
  const std::size_t held = status.text.find(", held by the laptop (XOFF)");
  ASSERT_NE(held, std::string::npos) << status.text;
  // Drawn again once the hold is over, without the notice.
  const std::size_t after = status.text.find('\r', held);
  ASSERT_NE(after, std::string::npos);
  EXPECT_EQ(status.text.find(", held by", after), std::string::npos);
  EXPECT_NE(status.text.find("sent 2,000 bytes in "), std::string::npos) << status.text;
  EXPECT_NE(status.text.find(", 1 pause\n"), std::string::npos) << status.text;
}

// Without a terminal a lasting hold is told in a line, and its end too; one from the first
// bytes that lasts on also says that the laptop may not have been listening.
struct HoldLineCase {
  std::size_t heldAfter;
  Nanos xonAfter;  // from the XOFF
  bool quietRun;
  std::string told;  // between the steps and the summary
};

class SendHoldLines : public SendCommandTest, public ::testing::WithParamInterface<HoldLineCase> {};

TEST_P(SendHoldLines, AreToldUnlessQuiet) {
  const HoldLineCase& c = GetParam();
  fs.addFile("/work/f.do", std::string(300, 'h'));
  driver.onSend([this, &c](int, std::uint8_t) {
    if (driver.sent(1).size() == c.heldAfter) {
      driver.receive(1, std::string(1, kXoff));
      clock.at(clock.now() + c.xonAfter, [this] { driver.receive(1, std::string(1, kXon)); });
    }
  });
  quiet = c.quietRun;
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  driver.onSend({});
  EXPECT_EQ(driver.sent(1), std::string(300, 'h') + kEnd);
  const std::string steps = "The send starts now.\n";
  const std::size_t from = status.text.find(steps);
  const std::size_t summary = status.text.find("sent 300 bytes in ");
  if (c.quietRun) {
    EXPECT_EQ(status.text, "");
    return;
  }
  ASSERT_NE(from, std::string::npos) << status.text;
  ASSERT_NE(summary, std::string::npos) << status.text;
  EXPECT_EQ(status.text.substr(from + steps.size(), summary - from - steps.size()), c.told);
}

const std::string kHint =
    "vorlix: the laptop may not have been listening (COM: opened late): end this send\n"
    "(Ctrl-C), start its load again, then the send\n";
const std::string kTookAgain = "vorlix: the laptop took the line again\n";
INSTANTIATE_TEST_SUITE_P(
    Table, SendHoldLines,
    ::testing::Values(
        HoldLineCase{100, 2500ms, false,
                     "vorlix: held by the laptop (XOFF) after 100 bytes\n" + kTookAgain},
        // An early hold that ends within a few seconds is a laptop that was listening.
        HoldLineCase{10, 2500ms, false,
                     "vorlix: held by the laptop (XOFF) after 10 bytes\n" + kTookAgain},
        HoldLineCase{10, 6s, false,
                     "vorlix: held by the laptop (XOFF) after 10 bytes\n" + kHint + kTookAgain},
        HoldLineCase{100, 6s, false,
                     "vorlix: held by the laptop (XOFF) after 100 bytes\n" + kTookAgain},
        HoldLineCase{10, 1500ms, false, ""}, HoldLineCase{10, 6s, true, ""}));

// On a terminal the progress line shows a hold; the hint of a laptop that may not have been
// listening is a line of its own, and so is the end of the hold it told about.
TEST_F(SendCommandTest, OnATerminalTheHintAndTheEndOfItsHoldAreLinesOfTheirOwn) {
  status.terminal = true;
  fs.addFile("/work/f.do", std::string(300, 'h'));
  driver.onSend([this](int, std::uint8_t) {
    if (driver.sent(1).size() == 10) {
      driver.receive(1, std::string(1, kXoff));
      clock.at(clock.now() + 6s, [this] { driver.receive(1, std::string(1, kXon)); });
    }
  });
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  driver.onSend({});
  const std::size_t hint = status.text.find("\r\x1b[K" + kHint);
  ASSERT_NE(hint, std::string::npos) << status.text;
  EXPECT_NE(status.text.find("\r\x1b[K" + kTookAgain, hint), std::string::npos) << status.text;
  EXPECT_EQ(status.text.find("held by the laptop (XOFF) after"), std::string::npos);
}

TEST_F(SendCommandTest, ATerminalGetsALineRedrawnAtMostTenTimesASecond) {
  status.terminal = true;
  fs.addFile("/work/f.do", std::string(3000, 'q'));
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  const auto draws = std::count(status.text.begin(), status.text.end(), '\r');
  // 3,000 bytes take about 3.1 s at 9600 bit/s, and the settle after them 0.15 s more: a
  // redraw every 100 ms at most, and the one that clears the line.
  const long tenths = static_cast<long>(clock.now() / 100ms);
  EXPECT_GE(tenths, 31);
  EXPECT_LE(draws, tenths + 2);
  EXPECT_GE(draws, tenths / 2);
  EXPECT_NE(status.text.find("of 3,000 bytes ("), std::string::npos) << status.text;
  EXPECT_NE(status.text.find(" s left"), std::string::npos);
  // The summary stands alone on a cleared line.
  EXPECT_NE(status.text.find("\r\x1b[Ksent 3,000 bytes in 3."), std::string::npos) << status.text;
}

TEST_F(SendCommandTest, WithoutATerminalOnlyTheStepsAndTheSummary) {
  fs.addFile("/work/f.do", "hello");
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  EXPECT_EQ(status.text.find('\r'), std::string::npos);
  EXPECT_EQ(
      status.text.rfind("vorlix: sending f.do to the laptop on COM1 (/dev/ttyUSB0) at 9600", 0), 0u)
      << status.text;
  EXPECT_NE(status.text.find("LOAD \"COM:88N1E\""), std::string::npos);
  EXPECT_NE(status.text.find("COM:88N1ENN on a Tandy 200"), std::string::npos);
  EXPECT_NE(status.text.find("\nsent 5 bytes in 0.0 s, 0 pauses\n"), std::string::npos)
      << status.text;
  quiet = true;
  status.text.clear();
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  EXPECT_EQ(status.text, "");
}

// The failures: told with the number and what failed; the port left free.
struct SendFailureCase {
  std::string name;
  std::function<void(CommandWorld&)> arrange;
  std::string line;     // the last line told
  bool portTouched;     // whether the port was opened at all
  bool summary;         // a summary "cut short" before the failure line
  std::string trace{};  // the trace file asked for
};

void PrintTo(const SendFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class SendFailure : public SendCommandTest,
                    public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(SendFailure, IsToldWithItsNumberAndTheSubject) {
  const SendFailureCase& c = GetParam();
  fs.addFile("/work/f.do", std::string(500, 'f'));
  c.arrange(*this);
  trace = c.trace;
  quiet = true;  // a failure is told even so
  EXPECT_EQ(send(c.name == "missing file" ? "nothing.do" : "f.do"), CommandOutcome::Failed);
  driver.onSend({});
  ASSERT_GE(status.text.size(), c.line.size());
  EXPECT_EQ(status.text.substr(status.text.size() - c.line.size()), c.line) << status.text;
  EXPECT_EQ(status.text.find(", cut short\n") != std::string::npos, c.summary) << status.text;
  EXPECT_EQ(portStarted(), c.portTouched);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(fs.exists("/work/nothing.do"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendFailure,
    ::testing::Values(
        SendFailureCase{"missing file", [](CommandWorld&) {},
                        "vorlix: error 53: file not found (nothing.do)\n", false, false},
        SendFailureCase{"a trace file that is a directory",
                        [](CommandWorld& w) { w.fs.addDirectory("/work/t"); },
                        "vorlix: error 75: access denied (trace file t)\n", false, false, "t"},
        SendFailureCase{"a trace file that is a device",
                        [](CommandWorld& w) { w.fs.addDevice("/work/t"); },
                        "vorlix: error 54: bad file mode (trace file t)\n", false, false, "t"},
        SendFailureCase{"no port", [](CommandWorld& w) { w.driver.setPresent(1, false); },
                        "vorlix: error 68: no such serial port (COM1: /dev/ttyUSB0)\n", false,
                        false},
        SendFailureCase{"port held", [](CommandWorld& w) { w.driver.failStartWith(1, 55); },
                        "vorlix: error 55: held by another program, or already open (COM1: "
                        "/dev/ttyUSB0)\n",
                        true, false},
        SendFailureCase{"the port's writes fail with 57 from byte 200",
                        [](CommandWorld& w) {
                          w.driver.onSend([&w](int, std::uint8_t) {
                            if (w.driver.sent(1).size() == 200) w.driver.failSendWith(1, 57);
                          });
                        },
                        "vorlix: error 57: input/output error (COM1: /dev/ttyUSB0)\n", true, true},
        // The first bytes are read before the port is opened, to tell a tokenised program.
        SendFailureCase{
            "unreadable file",
            [](CommandWorld& w) { w.fs.failNext(FsOp::Read, FsCondition::Io, "/work/f.do"); },
            "vorlix: error 57: input/output error (f.do)\n", false, false},
        // The file's length for the progress, asked once the port is open (a read asks it too).
        SendFailureCase{"file that cannot be measured",
                        [](CommandWorld& w) { w.fs.failAfter(FsOp::Seek, 2, FsCondition::Io); },
                        "vorlix: error 57: input/output error (f.do)\n", true, false},
        SendFailureCase{"file unreadable after its first bytes",
                        [](CommandWorld& w) {
                          w.fs.addFile("/work/f.do", std::string(9000, 'f'));
                          w.fs.failAfter(FsOp::Read, 1, FsCondition::Io);
                        },
                        "vorlix: error 57: input/output error (f.do)\n", true, true}));

// The trace of a send held twice by the laptop: every XOFF and XON with the bytes sent by then,
// the start pace, a header; an old file's lines are gone.
TEST_F(SendCommandTest, ATraceFileGetsEveryXoffAndXonAndTheStartPace) {
  fs.addFile("/work/f.do", std::string(500, 'f'));
  fs.addFile("/work/t.trace", "old lines\n");
  trace = "t.trace";
  laptopSends(10ms, std::string(1, kXoff));
  laptopSends(400ms, std::string(1, kXon));
  laptopSends(500ms, std::string(1, kXoff));
  laptopSends(900ms, std::string(1, kXon));
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  const std::string text = fs.content("/work/t.trace");
  EXPECT_EQ(
      text.rfind("# vorlix send f.do, 9600 bit/s, XOFF latency 16 ms (the slowest adapter's)\n"
                 "# t_ms sent event detail\n0.000000 0 pace ",
                 0),
      0u)
      << text;
  EXPECT_EQ(text.find("old lines"), std::string::npos);
  EXPECT_NE(text.find(" 10 XOFF\n"), std::string::npos) << text;
  EXPECT_NE(text.find("400.000000 10 XON\n"), std::string::npos) << text;
  EXPECT_NE(text.find("900.000000 "), std::string::npos) << text;
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_GE(lines, 7u);
}

// The pace starts at what the laptop's slack holds while its XOFF comes back: at 19200 bit/s
// behind the slowest adapter, 22 bytes in 16 ms; where the port or the user tells it is
// quicker, at the line rate; told it is slower, lower still. What the user gives comes before
// what the port tells. The trace's header says which latency the send went by.
struct StartPaceCase {
  std::optional<std::chrono::milliseconds> given;
  std::optional<Nanos> port;
  std::string header;
  std::string startPace;
};

class SendStartPace : public SendCommandTest,
                      public ::testing::WithParamInterface<StartPaceCase> {};

TEST_P(SendStartPace, FollowsTheLatencyItGoesBy) {
  const StartPaceCase& c = GetParam();
  fs.addFile("/work/f.do", std::string(50, 'f'));
  trace = "t.trace";
  fast = true;
  xoffLatency = c.given;
  driver.setReadLatency(c.port);
  EXPECT_EQ(send("f.do"), CommandOutcome::Done);
  const std::string text = fs.content("/work/t.trace");
  EXPECT_EQ(text.rfind("# vorlix send f.do, 19200 bit/s, XOFF latency " + c.header + "\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n0.000000 0 pace " + c.startPace + " B/s now\n"), std::string::npos)
      << text;
}

using std::chrono::milliseconds;
INSTANTIATE_TEST_SUITE_P(
    Latencies, SendStartPace,
    ::testing::Values(StartPaceCase{std::nullopt, std::nullopt, "16 ms (the slowest adapter's)",
                                    "1375"},
                      StartPaceCase{milliseconds(4), std::nullopt, "4 ms (given)", "1920"},
                      StartPaceCase{milliseconds(0), std::nullopt, "0 ms (given)", "1920"},
                      StartPaceCase{milliseconds(26), std::nullopt, "26 ms (given)", "846"},
                      StartPaceCase{std::nullopt, milliseconds(5), "5 ms (the port's)", "1920"},
                      StartPaceCase{std::nullopt, milliseconds(20), "20 ms (the port's)", "1100"},
                      StartPaceCase{milliseconds(26), milliseconds(5), "26 ms (given)", "846"}));

// The summary of a send cut short counts every byte handed to the line, the slice and the
// batch under way included, and the time up to the end, a hold that lasted to it too.
struct CutShortCase {
  std::string name;
  std::function<void(SendCommandTest&)> arrange;
  CommandOutcome outcome;
  std::string summary;
};

void PrintTo(const CutShortCase& c, std::ostream* os) {
  *os << c.name;
}

class SendCutShort : public SendCommandTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(SendCutShort, CountsWhatWentAndTheWholeTime) {
  const CutShortCase& c = GetParam();
  fs.addFile("/work/f.do", std::string(5000, 'c'));
  c.arrange(*this);
  EXPECT_EQ(send("f.do"), c.outcome);
  driver.onSend({});
  EXPECT_NE(status.text.find("\n" + c.summary + "\n"), std::string::npos) << status.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendCutShort,
    ::testing::Values(
        CutShortCase{"held at byte 40, stopped 3 s later",
                     [](SendCommandTest& w) {
                       w.driver.onSend([&w](int, std::uint8_t) {
                         if (w.driver.sent(1).size() != 40) return;
                         w.driver.receive(1, std::string(1, kXoff));
                         w.stopAt(w.clock.now() + 3s);
                       });
                     },
                     CommandOutcome::Stopped, "sent 40 bytes in 3.0 s (13 B/s), 1 pause, stopped"},
        CutShortCase{"stopped in the middle of a slice",
                     [](SendCommandTest& w) {
                       w.driver.onSend([&w](int, std::uint8_t) {
                         if (w.driver.sent(1).size() == 1500) w.stopAt(w.clock.now());
                       });
                     },
                     CommandOutcome::Stopped,
                     "sent 1,500 bytes in 1.6 s (960 B/s), 0 pauses, stopped"},
        // The write of the batch of bytes 201 and 202 fails: it may have put them on the line.
        CutShortCase{"the port gone in the middle of a slice",
                     [](SendCommandTest& w) {
                       w.driver.onSend([&w](int, std::uint8_t) {
                         if (w.driver.sent(1).size() == 200) w.driver.failSendWith(1, 57);
                       });
                     },
                     CommandOutcome::Failed, "sent 202 bytes in 0.2 s, 0 pauses, cut short"}));

TEST_F(SendCommandTest, AStopEndsTheSendCleanly) {
  fs.addFile("/work/f.do", std::string(5000, 's'));
  driver.onSend([this](int, std::uint8_t) {
    if (driver.sent(1).size() == 300) stopAt(clock.now());
  });
  EXPECT_EQ(send("f.do"), CommandOutcome::Stopped);
  driver.onSend({});
  EXPECT_LT(driver.sent(1).size(), 400u);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_NE(status.text.find(", stopped\n"), std::string::npos) << status.text;
  EXPECT_EQ(status.text.find("error"), std::string::npos);
}

}  // namespace
}  // namespace vorlix::testsupport
