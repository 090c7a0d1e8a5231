// The real vorlix under the signals a user or the system may send: each one that would end a
// program ends vorlix the clean way in the middle of a receive (every counted byte in the
// file, exit status 0, the terminal's modes as found, the shell's next line on a row of its
// own); a suspend gives the terminal back as found and a resume takes it again and repaints.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

std::string pattern(std::size_t n) {
  return letterPattern(n, 'a');
}

constexpr int kCounterRow = 20;

// vorlix at 19200 bit/s in a directory of its own, COM1 on a pseudo-terminal the test plays
// the laptop on. The shell notes the terminal's modes before and after, and vorlix's process
// id (a job of its own, so that the shell stays out of the way of the signals).
class SignalEndToEnd : public ::testing::Test {
 protected:
  void start(const std::string& afterVorlix = "") {
    const TmuxOptions options = vorlixOptions(line.slavePath(), dir.path());
    std::string vorlix = "sh -c 'echo $$ > pid; exec " + vorlixPath() + " t'";
    tmux.emplace(TmuxSession::shell(asJob("stty -g > before; " + vorlix + "; " + afterVorlix +
                                          "echo status=$?; stty -g > after"),
                                    options));
    ASSERT_TRUE(waitForMenu(*tmux));
  }
  pid_t vorlixPid() {
    int pid = -1;
    std::ifstream(dir.path() / "pid") >> pid;
    return pid;
  }
  bool counterShows(std::size_t n) {
    return waitUntil(
        [&] {
          const std::string row = tmux->capturePane()[kCounterRow - 1];
          return row.size() > 29 && row.substr(29) == std::to_string(n);
        },
        10s);
  }
  void startReceive(const std::string& name) { ASSERT_TRUE(startReceiveOf(*tmux, name)); }
  // The laptop saves `bytes`, a piece at a time once the counter has shown the last one, so
  // that the link's buffer never overflows however slowly vorlix runs.
  void laptopSends(const std::string& bytes, std::size_t countedBefore = 0) {
    for (std::size_t at = 0; at < bytes.size(); at += 300) {
      std::string piece = bytes.substr(at, 300);
      ASSERT_TRUE(line.writeFar(piece));
      ASSERT_TRUE(counterShows(countedBefore + at + piece.size())) << tmux->screen();
    }
  }
  std::string modes(const char* which) { return readFile(dir.path() / which); }
  // What the shell wrote to `which`, once it has.
  std::string written(const char* which) {
    waitUntil([&] { return !modes(which).empty(); }, 10s);
    return modes(which);
  }

  TempDirectory dir;
  PseudoTerminal line;
  std::optional<TmuxSession> tmux;
};

class EndingSignal : public SignalEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, MidReceiveKeepsEveryCountedByteAndTheTerminalAsFound) {
  start();
  startReceive("sig.do");
  std::string data = pattern(1500);  // one block on disk, the rest still in memory
  laptopSends(data);
  ::kill(vorlixPid(), GetParam());
  ASSERT_TRUE(tmux->waitForText("status=0", 10s)) << tmux->screen();
  EXPECT_EQ(readFile(dir.path() / "SIG.DO"), data);
  ASSERT_FALSE(modes("before").empty());
  EXPECT_EQ(written("after"), modes("before"));
  auto rows = tmux->capturePane();
  EXPECT_EQ(rows[9].find("Receive file: SIG.DO"), 14u) << tmux->screen();  // the screen stays
  // The cursor stood behind the counter: the shell goes on at column 1 of the next row, and
  // the rows from there down no longer hold the screen ("Press any key to end transfer...").
  EXPECT_EQ(rows[kCounterRow], "status=0") << tmux->screen();
  for (std::size_t row = kCounterRow + 1; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], "") << "row " << row + 1 << "\n" << tmux->screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

TEST_F(SignalEndToEnd, SuspendGivesTheTerminalBackAndResumeTakesItAgainAndRepaints) {
  // While vorlix is stopped the shell notes how it stopped and the modes, writes a line of its
  // own, and then brings vorlix back.
  start("echo $? > stopcode; stty -g > stopped; echo shell-was-here; fg >/dev/null; ");
  startReceive("held.do");
  std::string first = pattern(600);
  laptopSends(first);
  ::kill(vorlixPid(), SIGTSTP);
  ASSERT_FALSE(written("stopped").empty()) << tmux->screen();
  EXPECT_EQ(modes("stopcode"), std::to_string(128 + SIGTSTP) + "\n");
  ASSERT_FALSE(modes("before").empty());
  EXPECT_EQ(modes("stopped"), modes("before"));
  // Back in the foreground. The counter's next change reaches tmux after the shell's line, so
  // once it shows, the line is gone only if the whole screen was drawn again from the model.
  std::string second = pattern(300);
  laptopSends(second, first.size());
  EXPECT_FALSE(tmux->waitForText("shell-was-here", 0ms)) << tmux->screen();
  EXPECT_TRUE(tmux->waitForText("Receive file: HELD.DO", 0ms)) << tmux->screen();
  EXPECT_TRUE(tmux->waitForText("Press any key to end transfer...", 0ms)) << tmux->screen();
  tmux->sendText("x");  // a single key again: no Enter behind it
  ASSERT_TRUE(quitAtMenu(*tmux));
  EXPECT_EQ(readFile(dir.path() / "HELD.DO"), first + second);
  EXPECT_EQ(written("after"), modes("before"));
}

}  // namespace
}  // namespace vorlix::testsupport
