#include <gtest/gtest.h>

#include <csignal>

#include "e2e/TmuxSession.h"

using namespace std::chrono_literals;

namespace vorlix::testsupport {
namespace {

TEST(TmuxSession, ShowsOutputCursorAndExitStatus) {
  TmuxOptions options;
  options.environment["GREETING"] = "world";
  TmuxSession tmux =
      TmuxSession::shell("printf 'h\\303\\251llo %s\\n\\033[3;7Hx' \"$GREETING\"; exit 3", options);
  EXPECT_EQ(tmux.waitForExit(5s), 3);
  std::vector<std::string> rows = tmux.capturePane();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "h\u00e9llo world");
  EXPECT_EQ(rows[2], "      x");
  EXPECT_EQ(rows[24], "");
  EXPECT_EQ(tmux.cursor(), (TmuxCursor{3, 8}));
}

TEST(TmuxSession, TypedKeysReachTheCommand) {
  TmuxOptions options;
  options.columns = 100;
  options.rows = 30;
  TmuxSession tmux({"/bin/sh", "-c", "stty raw -echo; echo raw; od -An -c -N 4; read x"}, options);
  ASSERT_TRUE(tmux.waitForText("raw", 5s)) << tmux.screen();  // typed only once stty is done
  tmux.sendText("a");
  tmux.sendKey("Enter");
  tmux.sendKey("Escape");
  tmux.sendKey("C-c");
  ASSERT_TRUE(tmux.waitForText("a  \\r 033 003", 5s)) << tmux.screen();
  EXPECT_EQ(tmux.capturePane().size(), 30u);
  EXPECT_EQ(tmux.waitForExit(200ms), std::nullopt) << "still waiting in read";
}

TEST(TmuxSession, WorkingDirectoryAndTimeouts) {
  TmuxOptions options;
  options.workingDirectory = "/usr";
  TmuxSession tmux({"/bin/sh", "-c", "pwd; echo \"[$VORLIX_COM2]\"; sleep 30"}, options);
  EXPECT_TRUE(tmux.waitForText("/usr", 5s)) << tmux.screen();
  EXPECT_TRUE(tmux.waitForText("/no-such-port-VORLIX_COM2]", 1s)) << tmux.screen();
  EXPECT_FALSE(tmux.waitForText("never shown", 100ms));
  EXPECT_EQ(tmux.waitForExit(100ms), std::nullopt);
}

TEST(TmuxSession, SignalDeathIsReportedLikeTheShellDoes) {
  TmuxSession tmux = TmuxSession::shell("kill -ABRT $$");
  EXPECT_EQ(tmux.waitForExit(5s), 128 + SIGABRT);
}

}  // namespace
}  // namespace vorlix::testsupport
