// The real vorlix in a terminal that is made smaller than 80x24 while it waits for the end of a
// receive: one notice in the top-left corner while it is too small, keys still reaching the
// program, and the screen drawn again from the model once the terminal is big enough.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotice = "vorlix needs 80x24: enlarge the terminal";

TEST(TerminalSizeEndToEnd, TooSmallShowsTheNoticeKeysStillCountAndBigEnoughRepaints) {
  TempDirectory dir;
  PseudoTerminal line;
  std::optional<TmuxSession> session;
  ASSERT_TRUE(startAtMenu(session, "t", vorlixOptions(line.slavePath(), dir.path())));
  TmuxSession& tmux = *session;
  ASSERT_TRUE(startReceiveOf(tmux, "small.do"));
  // One byte, so that the file is known to hold what came during the resize.
  ASSERT_TRUE(line.writeFar("z"));
  ASSERT_TRUE(tmux.waitForText("Bytes:    1", 10s)) << tmux.screen();

  tmux.resize(60, 20);  // while the receive waits for nothing but a key or a byte
  ASSERT_TRUE(tmux.waitForText("vorlix needs 80x24", 10s)) << tmux.screen();
  auto rows = tmux.capturePane();
  EXPECT_EQ(rows[0], kNotice);
  for (std::size_t row = 1; row < 20; ++row) EXPECT_EQ(rows[row], "") << row;

  tmux.sendText("x");  // ends the receive; the menu comes, unseen
  ASSERT_TRUE(tmux.waitForText("vorlix needs 80x24", 10s)) << tmux.screen();
  tmux.resize(80, 25);
  ASSERT_TRUE(waitForMenu(tmux));
  rows = tmux.capturePane();
  EXPECT_EQ(rows[0], "");  // the notice is gone with the rest of the old screen
  EXPECT_EQ(rows[3], std::string(15, ' ') + "VORLIX.EXE - Laptop file transfer utility");
  EXPECT_EQ(readFile(dir.path() / "SMALL.DO"), "z");
  ASSERT_TRUE(quitAtMenu(tmux));
}

}  // namespace
}  // namespace vorlix::testsupport
