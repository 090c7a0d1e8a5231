// The real vorlix under faults and signals: a serial device that goes away mid-transfer, the
// screen a failure stop leaves to the shell, a laptop that holds a send with XOFF for good,
// SIGTERM and SIGHUP during a receive, a file name that holds an escape sequence, and a start-up
// that the system refuses descriptors.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CallSite.h"
#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

std::string pattern(std::size_t n) {
  return letterPattern(n);
}

// The vorlix process whose working directory is `dir` (each test has its own).
pid_t vorlixIn(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (error || exe.filename() != "vorlix") continue;
    auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
    if (!error && cwd == dir) return std::stoi(entry.path().filename().string());
  }
  return -1;
}

class FaultEndToEnd : public ::testing::Test {
 protected:
  // COM1 is a link to the line, as /dev/serial/by-id names an adapter: the kernel gives a
  // closed pseudo-terminal's number to the next one opened, often another test's, so only the
  // link's path is gone for good once the line is.
  void start() {
    std::filesystem::remove(adapter());
    std::filesystem::create_symlink(line->slavePath(), adapter());
    ASSERT_TRUE(startAtMenu(tmux, "t", vorlixOptions(adapter().string(), dir.path())));
  }
  std::filesystem::path adapter() const { return dir.path() / "adapter"; }
  // The adapter is pulled out: the device and its path are gone.
  void unplug() {
    line.reset();
    std::filesystem::remove(adapter());
  }
  // The number behind "Bytes:" (whatever a shell may have written behind it).
  std::string counter() {
    std::string row = tmux->capturePane()[19];
    return row.size() > 29 ? row.substr(29, row.find(' ', 29) - 29) : "";
  }
  bool counterShows(std::size_t n) {
    return waitUntil([&] { return counter() == std::to_string(n); }, 30s);
  }
  void startReceive(const std::string& name) { ASSERT_TRUE(startReceiveOf(*tmux, name)); }
  // The laptop saves `bytes` in pieces that the link's buffer always has room for: the next
  // piece goes once vorlix has counted the one before.
  void laptopSends(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 400) {
      ASSERT_TRUE(line->writeFar(bytes.substr(at, 400)));
      ASSERT_TRUE(counterShows(std::min(bytes.size(), at + 400))) << tmux->screen();
    }
  }
  void startSend(const std::string& name) { ASSERT_TRUE(startSendOf(*tmux, name)); }

  TempDirectory dir;
  std::unique_ptr<PseudoTerminal> line = std::make_unique<PseudoTerminal>();
  std::optional<TmuxSession> tmux;
};

TEST_F(FaultEndToEnd, DeviceGoneDuringAReceiveStopsItAtOnceWithEveryByteWritten) {
  start();
  startReceive("gone.do");
  std::string data = pattern(2000);
  laptopSends(data);
  ASSERT_TRUE(counterShows(data.size())) << tmux->screen();
  // No key: the receive notices the hang-up itself, as a send does.
  unplug();
  ASSERT_TRUE(tmux->waitForText("Error 57 at pgm-ctr: 504", 10s)) << tmux->screen();
  ASSERT_TRUE(tmux->waitForText("status=0", 5s)) << tmux->screen();
  EXPECT_EQ(readFile(dir.path() / "GONE.DO"), data);
}

TEST_F(FaultEndToEnd, DeviceGoneDuringASendStopsWithError57) {
  std::ofstream(dir.path() / "LONG.DO") << pattern(20000);
  start();
  startSend("long.do");
  std::string got = line->readFar(2000, 5s);
  EXPECT_EQ(got, pattern(2000));
  unplug();
  ASSERT_TRUE(tmux->waitForText("Error 57 at pgm-ctr: 610", 5s)) << tmux->screen();
  ASSERT_TRUE(tmux->waitForText("status=0", 5s)) << tmux->screen();
}

TEST_F(FaultEndToEnd, SendHeldByXoffForGoodEndsCleanlyOnTheQuitKey) {
  std::ofstream(dir.path() / "HELD.DO") << pattern(5000);
  start();
  startSend("held.do");
  std::string sent = line->readFar(48, 5s);
  EXPECT_EQ(sent, pattern(48));
  ASSERT_TRUE(line->writeFar("\x13"));  // XOFF, and never XON
  // Held: the line falls silent far from the file's end. A send that went on would keep it
  // busy up to the last byte, however slowly the machine runs.
  sent += line->readFarUntilQuiet(500ms);
  EXPECT_LT(sent.size(), 5000u);
  tmux->sendKey("C-\\");
  ASSERT_TRUE(tmux->waitForText("status=0", 5s)) << tmux->screen();
  // vorlix has ended: whatever it wrote is on the line already.
  sent += line->readFar(5000, 0ms);
  EXPECT_LT(sent.size(), 5000u);
  EXPECT_EQ(sent, pattern(sent.size()));
  // The XOFF holds the line between any two bytes: the chunk it met stays unfinished, and the
  // counter shows the last whole chunk.
  EXPECT_EQ(counter(), std::to_string(sent.size() / 24 * 24)) << tmux->screen();
  EXPECT_TRUE(tmux->waitForText("Send file: HELD.DO", 1s));  // the screen is left as it was
}

TEST_F(FaultEndToEnd, TerminationSignalsDuringAReceiveWriteEveryByteTaken) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    tmux.reset();
    line = std::make_unique<PseudoTerminal>();
    start();
    std::string name = "SIG" + std::to_string(signalNumber) + ".DO";
    startReceive(name);
    std::string data = pattern(1500);  // one block written, the rest still in memory
    laptopSends(data);
    ASSERT_TRUE(counterShows(data.size())) << tmux->screen();
    pid_t pid = vorlixIn(dir.path());
    ASSERT_GT(pid, 0);
    ::kill(pid, signalNumber);
    ASSERT_TRUE(tmux->waitForText("status=0", 5s)) << tmux->screen();
    EXPECT_EQ(readFile(dir.path() / name), data);
    EXPECT_TRUE(tmux->waitForText("Receive file: " + name, 1s));
  }
}

TEST_F(FaultEndToEnd, FailureStopLeavesTheShellCleanRowsBelowItsMessage) {
  start();
  startReceive("clean.do");
  laptopSends(pattern(100));
  unplug();  // the receive stops with the line gone
  ASSERT_TRUE(tmux->waitForText("status=0", 10s)) << tmux->screen();
  const std::vector<std::string> rows = tmux->capturePane();
  const auto message = std::find(rows.begin(), rows.end(), "Error 57 at pgm-ctr: 504");
  ASSERT_NE(message, rows.end()) << tmux->screen();
  // What stood above the message stays: the receive's screen up to its counter.
  const auto shows = [](const std::string& text) {
    return [text](const std::string& row) { return row.find(text) != std::string::npos; };
  };
  EXPECT_NE(std::find_if(rows.begin(), message, shows("Receive file: CLEAN.DO")), message)
      << tmux->screen();
  EXPECT_TRUE(shows("Bytes:    100")(message[-1])) << tmux->screen();
  // Below it, "Press any key to end transfer..." is gone: the shell writes on clean rows.
  ASSERT_NE(message + 1, rows.end());
  EXPECT_EQ(message[1], "status=0") << tmux->screen();
  for (auto row = message + 2; row != rows.end(); ++row) EXPECT_EQ(*row, "") << tmux->screen();
}

// With room for two descriptors beside the standard streams, fewer than its signals need, vorlix
// stops at start-up: the full screen with its failure message on a row of its own, before the
// screen is taken, and exit status 0; the command form with its failure line and status 1.
// Standard error goes elsewhere: a sanitizer, left without a descriptor to check objects with,
// reports there what it cannot check (the command's line is its last one).
TEST_F(FaultEndToEnd, DescriptorsRefusedAtStartUpStopWithError7) {
  const std::string limited = "(ulimit -n 5; exec " + vorlixPath();
  tmux.emplace(TmuxSession::shell(
      asJob(limited + " t) 2>/dev/null; echo status=$?; " + limited +
            " send -p /nonexistent/port x.do) 2>errors; echo status=$?; tail -n 1 errors"),
      vorlixOptions(adapter().string(), dir.path())));
  ASSERT_TRUE(tmux->waitForText("(start-up)", 10s)) << tmux->screen();
  std::vector<std::string> rows = tmux->capturePane();
  rows.erase(std::remove(rows.begin(), rows.end(), ""), rows.end());
  const std::string location = std::to_string(locationNumber(CallSite::StopSignalsEvent));
  EXPECT_EQ(rows,
            (std::vector<std::string>{"Error 7 at pgm-ctr: " + location, "status=0", "status=1",
                                      "vorlix: error 7: out of memory (start-up)"}))
      << tmux->screen();
}

TEST_F(FaultEndToEnd, FileNameWithAnEscapeSequenceIsListedAsGlyphs) {
  std::ofstream(dir.path() / "\x1b[2J\x07.DO") << "x";
  std::ofstream(dir.path() / "PLAIN.DO") << "x";
  start();
  tmux->sendText("s");
  ASSERT_TRUE(tmux->waitForText("File to Send:", 5s)) << tmux->screen();
  auto rows = tmux->capturePane();
  EXPECT_EQ(rows[1].substr(0, std::string("\u2190[2J\u2022.DO").size()), "\u2190[2J\u2022.DO");
  EXPECT_NE(rows[1].find("PLAIN.DO"), std::string::npos);  // nothing was cleared by the name
  tmux->sendKey("Enter");
  ASSERT_TRUE(quitAtMenu(*tmux));
}

}  // namespace
}  // namespace vorlix::testsupport
