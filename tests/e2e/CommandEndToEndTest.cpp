// `vorlix send` and `vorlix receive` as a script runs them: against laptop-sim at both speeds
// through both drivers, and against a plain pty peer; files compared byte for byte, standard
// input and output, --append, a laptop that holds the line, each failure path once, and the
// signals that end them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "e2e/CommandProcess.h"
#include "e2e/E2eSupport.h"
#include "e2e/LaptopSimProcess.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

const std::string kEnd(1, '\x1a');

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}
// A BASIC program as the laptop lists it: CR LF line ends.
std::string basicOf(std::size_t n) {
  std::string s;
  for (int line = 10; s.size() < n; line += 10) {
    s += std::to_string(line) + " PRINT \"LINE " + std::to_string(line) + "\"\r\n";
  }
  return s.substr(0, n);
}
std::string everyByteValue() {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return bytes;
}

// What the instructions end with, before the command waits.
constexpr const char* kReceiveWaits = "Waiting for its bytes...";
constexpr const char* kSendStarts = "The send starts now.";

class CommandEndToEnd : public ::testing::Test {
 protected:
  CommandSetup setup(std::vector<std::string> arguments) {
    CommandSetup s;
    s.arguments = std::move(arguments);
    s.directory = dir.path();
    return s;
  }
  std::filesystem::path at(const std::string& name) const { return dir.path() / name; }

  TempDirectory dir;
};

struct LineCase {
  std::string driver;  // "" or "pc"
  std::string speed;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << (c.driver.empty() ? "tty" : c.driver) << " driver at " << c.speed;
}

class CommandsThroughLaptopSim : public CommandEndToEnd,
                                 public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandsThroughLaptopSim, SendThenReceiveByteForByte) {
  const LineCase& c = GetParam();
  const std::string program = basicOf(3000);
  writeFile(at("prog.ba"), program);
  {
    LaptopSimProcess sim({"--speed", c.speed, "load", "--out", at("loaded.ba").string()});
    CommandSetup s = setup({"send", "--port", sim.port(), "--speed", c.speed, "prog.ba"});
    if (!c.driver.empty()) s.environment["VORLIX_DRIVER"] = c.driver;
    CommandProcess send(s);
    EXPECT_EQ(send.finish(30s), 0) << send.errors();
    ASSERT_TRUE(sim.finish(10s).has_value());
    EXPECT_EQ(sim.value("result"), "complete") << sim.summaries();
    EXPECT_EQ(readFile(at("loaded.ba")), program);
    EXPECT_NE(send.errors().find("\nsent 3,000 bytes in "), std::string::npos) << send.errors();
    const std::string digit = c.speed == "19200" ? "9" : "8";
    EXPECT_NE(send.errors().find("LOAD \"COM:" + digit + "8N1E\""), std::string::npos);
  }
  {
    // After its save the laptop stays on the line (a load), as a laptop does.
    LaptopSimProcess sim({"--speed", c.speed, "save", at("prog.ba").string(), "load", "--out",
                          at("unused").string()});
    CommandSetup s = setup({"receive", "-p", sim.port(), "-s", c.speed, "copy.ba"});
    if (!c.driver.empty()) s.environment["VORLIX_DRIVER"] = c.driver;
    CommandProcess receive(s);
    ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
    sim.startSave();
    EXPECT_EQ(receive.finish(30s), 0) << receive.errors();
    EXPECT_EQ(readFile(at("copy.ba")), program + kEnd);
    EXPECT_NE(receive.errors().find("\nreceived 3,001 bytes in "), std::string::npos)
        << receive.errors();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandsThroughLaptopSim,
                         ::testing::Values(LineCase{"", "9600"}, LineCase{"", "19200"},
                                           LineCase{"pc", "9600"}, LineCase{"pc", "19200"}));

// A tokenised program, as a disk drive keeps it: 10 PRINT"HI", 20 GOTO 10.
TEST_F(CommandEndToEnd, ATokenisedProgramLoadsAsItsListingAndRawAsItsBytes) {
  const std::string program(
      "\x0c\x80\x0a\x00\xa3\x22HI\x22\x00"
      "\x15\x80\x14\x00\x88 10\x00\x00\x00",
      21);
  writeFile(at("prog.ba"), program);
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "--raw" : "listed");
    LaptopSimProcess sim({"--speed", "19200", "load", "--out", at("loaded.ba").string()});
    std::vector<std::string> arguments = {"send", "-p", sim.port(), "-s", "19200", "prog.ba"};
    if (raw) arguments.insert(arguments.begin() + 1, "--raw");
    CommandProcess send(setup(arguments));
    EXPECT_EQ(send.finish(30s), 0) << send.errors();
    ASSERT_TRUE(sim.finish(10s).has_value());
    EXPECT_EQ(readFile(at("loaded.ba")), raw ? program : "10 PRINT\"HI\"\r\n20 GOTO 10\r\n");
    std::filesystem::remove(at("loaded.ba"));
  }
}

TEST_F(CommandEndToEnd, EveryByteValueBothWaysOverAPlainPty) {
  PseudoTerminal line;
  const std::string bytes = everyByteValue();
  writeFile(at("all.bin"), bytes);
  CommandSetup s = setup({"send", "-p", "1", "-s", "19200", "all.bin"});
  s.environment["VORLIX_COM1"] = line.slavePath();
  CommandProcess send(s);
  EXPECT_EQ(line.readFar(bytes.size() + 1, 20s), bytes + kEnd);
  EXPECT_EQ(send.finish(10s), 0) << send.errors();

  CommandSetup r = setup({"receive", "-p", "1", "-s", "19200", "got.bin"});
  r.environment["VORLIX_COM1"] = line.slavePath();
  CommandProcess receive(r);
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  // More than the link's buffer holds: the port leaves the rest in the device meanwhile, and
  // the first block is written between an XOFF and an XON.
  ASSERT_TRUE(line.writeFar(bytes + kEnd));
  EXPECT_EQ(receive.finish(20s), 0) << receive.errors();
  EXPECT_EQ(readFile(at("got.bin")), bytes + kEnd);
  EXPECT_EQ(line.readFar(2, 1s), "\x13\x11");
}

TEST_F(CommandEndToEnd, AnEmptyFileSendsTheEndOfFileByteAlone) {
  PseudoTerminal line;
  writeFile(at("empty.do"), "");
  CommandSetup s = setup({"send", "-p", line.slavePath(), "empty.do"});
  CommandProcess send(s);
  EXPECT_EQ(send.finish(10s), 0) << send.errors();
  EXPECT_EQ(line.readFar(10, 1s), kEnd);
  EXPECT_NE(send.errors().find("sent 0 bytes in "), std::string::npos) << send.errors();
}

TEST_F(CommandEndToEnd, StandardInputToTheLaptopAndItsSaveToStandardOutput) {
  const std::string program = basicOf(2000);
  writeFile(at("in.ba"), program);
  {
    LaptopSimProcess sim({"--speed", "19200", "load", "--out", at("loaded.ba").string()});
    CommandSetup s = setup({"send", "-p", sim.port(), "-s", "19200", "-"});
    s.standardInput = at("in.ba").string();
    CommandProcess send(s);
    EXPECT_EQ(send.finish(30s), 0) << send.errors();
    ASSERT_TRUE(sim.finish(10s).has_value());
    EXPECT_EQ(readFile(at("loaded.ba")), program);
    EXPECT_NE(send.errors().find("sending standard input"), std::string::npos);
  }
  LaptopSimProcess sim(
      {"--speed", "19200", "save", at("in.ba").string(), "load", "--out", at("unused").string()});
  CommandSetup r = setup({"receive", "-p", sim.port(), "-s", "19200", "-"});
  r.standardOutput = at("out.ba").string();
  CommandProcess receive(r);
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  sim.startSave();
  EXPECT_EQ(receive.finish(30s), 0) << receive.errors();
  EXPECT_EQ(readFile(at("out.ba")), program + kEnd);
}

TEST_F(CommandEndToEnd, QuietTellsNothingWhenAllGoesWell) {
  PseudoTerminal line;
  writeFile(at("f.do"), "quiet\r\n");
  CommandProcess send(setup({"send", "-q", "-p", line.slavePath(), "f.do"}));
  EXPECT_EQ(send.finish(10s), 0);
  EXPECT_EQ(send.errors(), "");
  EXPECT_EQ(line.readFar(8, 1s), "quiet\r\n" + kEnd);
}

TEST_F(CommandEndToEnd, AppendAddsTheSaveAtTheOldEndMark) {
  const std::string saved = basicOf(1200);
  writeFile(at("save.ba"), saved);
  writeFile(at("log.ba"), "1 REM OLD\r\n" + kEnd);
  LaptopSimProcess sim(
      {"--speed", "19200", "save", at("save.ba").string(), "load", "--out", at("unused").string()});
  CommandProcess refused(setup({"receive", "-p", sim.port(), "-s", "19200", "log.ba"}));
  EXPECT_EQ(refused.finish(10s), 1);
  EXPECT_EQ(refused.errors(),
            "vorlix: log.ba already exists: --append adds to it, or name a new file\n");
  CommandProcess receive(setup({"receive", "--append", "-p", sim.port(), "-s", "19200", "log.ba"}));
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  sim.startSave();
  EXPECT_EQ(receive.finish(30s), 0) << receive.errors();
  EXPECT_EQ(readFile(at("log.ba")), "1 REM OLD\r\n" + saved + kEnd);
}

// While the laptop holds, its buffer fills at the line rate: after its XOFF (at 41 queued) the
// 23 places left give the PC 23 character times to stop. At 9600 bit/s that is 24 ms, twice
// what 19200 gives, for a machine slowed by load or a sanitizer.
TEST_F(CommandEndToEnd, ALaptopThatHoldsTheLineGetsEveryByteAfterItsXon) {
  const std::string program = basicOf(2000);
  writeFile(at("prog.ba"), program);
  LaptopSimProcess sim(
      {"--speed", "9600", "--hold", "100:500", "load", "--out", at("loaded.ba").string()});
  CommandProcess send(setup({"send", "-p", sim.port(), "-s", "9600", "prog.ba"}));
  EXPECT_EQ(send.finish(30s), 0) << send.errors();
  ASSERT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(sim.value("result"), "complete") << sim.summaries();
  EXPECT_EQ(sim.number("bytes_lost"), 0);
  EXPECT_EQ(readFile(at("loaded.ba")), program);
  EXPECT_EQ(send.errors().find(", 0 pauses"), std::string::npos) << send.errors();
}

// Each failure once: its line on standard error and status 1.
TEST_F(CommandEndToEnd, AMissingFileAndAMissingPort) {
  PseudoTerminal line;
  CommandProcess missing(setup({"send", "-p", line.slavePath(), "nothing.do"}));
  EXPECT_EQ(missing.finish(10s), 1);
  EXPECT_EQ(missing.errors(), "vorlix: error 53: file not found (nothing.do)\n");
  EXPECT_EQ(line.readFar(1, 0ms), "");  // the port was never opened

  writeFile(at("f.do"), "x");
  CommandSetup s = setup({"send", "-p", "2", "f.do"});
  s.environment["VORLIX_COM2"] = (dir.path() / "no-such-device").string();
  CommandProcess noPort(s);
  EXPECT_EQ(noPort.finish(10s), 1);
  EXPECT_EQ(noPort.errors(), "vorlix: error 68: no such serial port (COM2: " +
                                 (dir.path() / "no-such-device").string() + ")\n");
  CommandProcess noPath(setup({"receive", "-p", "/nonexistent/tty", "new.do"}));
  EXPECT_EQ(noPath.finish(10s), 1);
  EXPECT_EQ(noPath.errors(), "vorlix: error 68: no such serial port (/nonexistent/tty)\n");
  EXPECT_FALSE(std::filesystem::exists(at("new.do")));  // the port is opened first
}

TEST_F(CommandEndToEnd, APortHeldByAnotherProgram) {
  PseudoTerminal line;
  CommandProcess holder(setup({"receive", "-p", line.slavePath(), "held.do"}));
  ASSERT_TRUE(holder.waitForError(kReceiveWaits, 10s)) << holder.errors();
  writeFile(at("f.do"), "x");
  CommandProcess second(setup({"send", "-p", line.slavePath(), "f.do"}));
  EXPECT_EQ(second.finish(10s), 1);
  EXPECT_EQ(second.errors(), "vorlix: error 55: held by another program, or already open (" +
                                 line.slavePath() + ")\n");
  holder.signal(SIGTERM);
  EXPECT_EQ(holder.finish(10s), 143);
}

TEST_F(CommandEndToEnd, ThePeerGoneMidReceiveKeepsEveryByte) {
  auto line = std::make_unique<PseudoTerminal>();
  CommandSetup r = setup({"receive", "-p", line->slavePath(), "gone.do"});
  r.errorsOnTerminal = true;
  CommandProcess receive(r);
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  const std::string bytes = basicOf(1500);
  ASSERT_TRUE(line->writeFar(bytes));
  ASSERT_TRUE(receive.waitForError("\rreceived 1,500 bytes", 10s)) << receive.errors();
  EXPECT_EQ(line->readFar(2, 5s), "\x13\x11");  // the block written between XOFF and XON
  line.reset();
  EXPECT_EQ(receive.finish(10s), 1);
  EXPECT_NE(receive.errors().find("received 1,500 bytes in "), std::string::npos)
      << receive.errors();
  EXPECT_NE(receive.errors().find("vorlix: error 57: input/output error ("), std::string::npos)
      << receive.errors();
  EXPECT_EQ(readFile(at("gone.do")), bytes);
}

// The far end closes the line after its 26, while the receive still waits for a quiet line
// (a long one here, so that the close comes first however slowly vorlix runs): the file is
// whole, and so is the receive.
TEST_F(CommandEndToEnd, ALineClosedAfterThe26EndsTheReceiveWell) {
  auto line = std::make_unique<PseudoTerminal>();
  CommandSetup r = setup({"receive", "-p", line->slavePath(), "--until-quiet", "600", "end.do"});
  r.errorsOnTerminal = true;
  CommandProcess receive(r);
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  const std::string bytes = basicOf(300) + "\x1a";
  ASSERT_TRUE(line->writeFar(bytes));
  ASSERT_TRUE(receive.waitForError("\rreceived 301 bytes", 10s)) << receive.errors();
  line.reset();
  EXPECT_EQ(receive.finish(10s), 0) << receive.errors();
  EXPECT_NE(receive.errors().find(", the line closed after the end\n"), std::string::npos)
      << receive.errors();
  EXPECT_EQ(receive.errors().find("error"), std::string::npos) << receive.errors();
  EXPECT_EQ(readFile(at("end.do")), bytes);
}

TEST_F(CommandEndToEnd, ThePeerGoneMidSend) {
  auto line = std::make_unique<PseudoTerminal>();
  writeFile(at("long.do"), basicOf(20000));
  CommandProcess send(setup({"send", "-p", line->slavePath(), "-s", "19200", "long.do"}));
  EXPECT_EQ(line->readFar(1000, 10s).size(), 1000u);
  line.reset();
  EXPECT_EQ(send.finish(10s), 1);
  EXPECT_NE(send.errors().find("vorlix: error 57: input/output error ("), std::string::npos)
      << send.errors();
  EXPECT_NE(send.errors().find(", cut short\n"), std::string::npos) << send.errors();
}

TEST_F(CommandEndToEnd, AFullDiskBehindStandardOutput) {
  PseudoTerminal line;
  CommandSetup s = setup({"receive", "-p", line.slavePath(), "-"});
  s.standardOutput = "/dev/full";
  CommandProcess receive(s);
  ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
  ASSERT_TRUE(line.writeFar(basicOf(1100)));  // one block to write
  EXPECT_EQ(receive.finish(10s), 1);
  EXPECT_NE(receive.errors().find("vorlix: error 61: disk full (standard output)\n"),
            std::string::npos)
      << receive.errors();
}

// Ctrl-C, SIGTERM and SIGHUP: every byte received written, the port released, 128 + N.
TEST_F(CommandEndToEnd, SignalsEndAReceiveWithEveryByteWritten) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    PseudoTerminal line;
    const std::string name = "sig" + std::to_string(number) + ".do";
    CommandSetup r = setup({"receive", "-p", line.slavePath(), name});
    r.errorsOnTerminal = true;
    CommandProcess receive(r);
    ASSERT_TRUE(receive.waitForError(kReceiveWaits, 10s)) << receive.errors();
    const std::string bytes = basicOf(1500);  // a block written, the rest still in memory
    ASSERT_TRUE(line.writeFar(bytes));
    // The progress line shows them all taken.
    ASSERT_TRUE(receive.waitForError("\rreceived 1,500 bytes", 10s)) << receive.errors();
    receive.signal(number);
    EXPECT_EQ(receive.finish(10s), 128 + number) << receive.errors();
    EXPECT_EQ(readFile(at(name)), bytes);
    EXPECT_NE(receive.errors().find("received 1,500 bytes in "), std::string::npos)
        << receive.errors();
    EXPECT_NE(receive.errors().find(", stopped\n"), std::string::npos);
    // Released: the port opens again at once.
    writeFile(at("after.do"), "a");
    CommandProcess after(setup({"send", "-q", "-p", line.slavePath(), "after.do"}));
    EXPECT_EQ(after.finish(10s), 0) << after.errors();
  }
}

// Ctrl-C before the laptop's first byte leaves no empty file behind: the same command runs
// again, and gets the save.
TEST_F(CommandEndToEnd, AReceiveStoppedBeforeItsFirstByteCanBeRunAgain) {
  PseudoTerminal line;
  CommandSetup r = setup({"receive", "-p", line.slavePath(), "early.do"});
  CommandProcess first(r);
  ASSERT_TRUE(first.waitForError(kReceiveWaits, 10s)) << first.errors();
  first.signal(SIGINT);
  EXPECT_EQ(first.finish(10s), 128 + SIGINT) << first.errors();
  EXPECT_FALSE(std::filesystem::exists(at("early.do")));
  CommandProcess again(r);
  ASSERT_TRUE(again.waitForError(kReceiveWaits, 10s)) << again.errors();
  const std::string bytes = basicOf(100) + std::string(1, '\x1a');
  ASSERT_TRUE(line.writeFar(bytes));
  EXPECT_EQ(again.finish(10s), 0) << again.errors();
  EXPECT_EQ(readFile(at("early.do")), bytes);
}

TEST_F(CommandEndToEnd, ASignalEndsASendThatWaitsForItsStandardInput) {
  PseudoTerminal line;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  CommandSetup s = setup({"send", "-p", line.slavePath(), "-"});
  s.standardInput = "/dev/fd/" + std::to_string(pipeEnds[0]);
  CommandProcess send(s);
  ASSERT_TRUE(send.waitForError(kSendStarts, 10s)) << send.errors();
  ASSERT_EQ(::write(pipeEnds[1], "part", 4), 4);
  EXPECT_EQ(line.readFar(4, 5s), "part");
  send.signal(SIGTERM);  // the pipe stays open: the send waits for more
  EXPECT_EQ(send.finish(10s), 143) << send.errors();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_NE(send.errors().find("sent 4 bytes in "), std::string::npos) << send.errors();
}

}  // namespace
}  // namespace vorlix::testsupport
