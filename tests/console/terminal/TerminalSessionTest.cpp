#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include "console/terminal/AnsweringTerminal.h"
#include "console/terminal/TerminalSession.h"
#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "support/DescriptorLimit.h"

namespace vorlix {
namespace {

using testsupport::AnsweringTerminal;

termios modesOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalSession, RawModesForKeysAndTheWayBack) {
  AnsweringTerminal pty(25, 80);
  pty.answer("\x1b[5;1R\x1b[?1;2c");
  const termios before = modesOf(pty.slave());
  ASSERT_TRUE(before.c_lflag & ECHO);  // a fresh pty is in cooked mode
  {
    TerminalSession session(pty.slave(), pty.slave(), -1);
    termios raw = modesOf(pty.slave());
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | IEXTEN));
    EXPECT_TRUE(raw.c_lflag & ISIG);
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VQUIT], 0x1c);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(session.display().startCursor(), (Position{5, 1}));

    // Ctrl-C, Ctrl-Z, Ctrl-S and Enter arrive as keys, not as signals, flow control or LF.
    pty.type("\x03\x1a\x13\r");
    for (int expected : {3, 26, 19, 13})
      EXPECT_EQ(session.keyboard().waitKey().character, expected);

    session.display().putCell(5, 1, 'A');
    session.display().setCursor(5, 2);
    session.display().flush();
  }
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  pty.stopAnswering();
  std::string out = pty.output();
  EXPECT_NE(out.find("\x1b[6n\x1b[c"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "the screen found is kept";
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 17), "\x1b[r\x1b[5;2H\r\n\x1b[?25h");
}

TEST(TerminalSession, StartPositionFromTheReply) {
  struct Case {
    int rows;
    std::string reply;
    Position start;
    bool cleared;
  };
  const Case cases[] = {
      {25, "\x1b[12;1R\x1b[?62c", {12, 1}, false},
      {40, "\x1b[30;1R\x1b[?62c", {24, 1}, false},  // lies over the rows above the cursor
      {25, "\x1b[?62c", {1, 1}, true},              // no position report
      {25, "", {1, 1}, true},                       // no answer at all
  };
  for (const Case& c : cases) {
    AnsweringTerminal pty(c.rows, 80);
    pty.answer(c.reply);
    {
      TerminalSession session(pty.slave(), pty.slave(), -1);
      EXPECT_EQ(session.display().startCursor(), c.start) << c.rows << c.reply;
    }
    pty.stopAnswering();
    EXPECT_EQ(pty.output().find("\x1b[2J") != std::string::npos, c.cleared) << c.reply;
  }
}

TEST(TerminalSession, UnusableTerminalsAreLeftAlone) {
  for (auto [rows, columns] : {std::pair{24, 79}, std::pair{23, 80}}) {
    AnsweringTerminal pty(rows, columns);
    const termios before = modesOf(pty.slave());
    EXPECT_THROW(TerminalSession(pty.slave(), pty.slave(), -1), TerminalUnusable);
    EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
    EXPECT_EQ(pty.output(), "");
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  try {
    TerminalSession session(fds[0], fds[1], -1);
    ADD_FAILURE() << "a pipe was taken for a terminal";
  } catch (const TerminalUnusable& e) {
    EXPECT_NE(std::string(e.what()).find("terminal"), std::string::npos);
  }
  close(fds[0]);
  close(fds[1]);
}

// Without a descriptor for the signals' wake-up the session cannot start: Failure 7 at its own
// location, the terminal untouched, no handler left behind (a session can start afterwards).
TEST(TerminalSession, ARefusedDescriptorFailsAtItsLocationAndLeavesTheTerminalAlone) {
  AnsweringTerminal pty(25, 80);
  const termios before = modesOf(pty.slave());
  const int openBefore = testsupport::DescriptorLimit::openCount();
  testsupport::CaughtFailure caught;
  {
    testsupport::DescriptorLimit limit(0);
    caught = testsupport::failureOf([&] { TerminalSession session(pty.slave(), pty.slave(), -1); });
  }
  EXPECT_EQ(caught, (testsupport::CaughtFailure{7, CallSite::TerminalSignalsEvent}));
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  EXPECT_EQ(testsupport::DescriptorLimit::openCount(), openBefore);
  EXPECT_EQ(pty.output(), "");
  pty.answer("\x1b[1;1R\x1b[?62c");
  TerminalSession session(pty.slave(), pty.slave(), -1);
  session.restore();
}

TEST(TerminalSession, StopDescriptorEndsTheWait) {
  AnsweringTerminal pty(25, 80);
  pty.answer("\x1b[1;1R\x1b[?62c");
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  TerminalSession session(pty.slave(), pty.slave(), stop[0]);
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  EXPECT_THROW(session.keyboard().waitKey(), StopRequested);
  session.restore();
  close(stop[0]);
  close(stop[1]);
}

TEST(TerminalSession, ResizeRepaintsFromTheModel) {
  AnsweringTerminal pty(25, 80);
  pty.answer("\x1b[1;1R\x1b[?62c");
  TerminalSession session(pty.slave(), pty.slave(), -1);
  session.display().clear();
  session.display().putCell(3, 3, 'Q');
  session.display().flush();
  pty.stopAnswering();
  std::size_t before = pty.output().size();
  session.display().flush();
  EXPECT_EQ(pty.output().size(), before);
  pty.setSize(30, 100);
  raise(SIGWINCH);  // a pty without a controlling process signals no one
  session.display().flush();
  std::string after = pty.output().substr(before);
  EXPECT_NE(after.find("Q"), std::string::npos) << after;
  EXPECT_GE(after.size(), 25u * 80u) << "every row of the model is written again";
}

// A resume after a stop by someone else (SIGSTOP cannot be caught): the keys' modes are taken
// again and the whole screen is cleared and drawn anew, whatever was written meanwhile.
TEST(TerminalSession, ContinueTakesTheModesAgainAndRepaintsAll) {
  AnsweringTerminal pty(25, 80);
  pty.answer("\x1b[1;1R\x1b[?62c");
  const termios before = modesOf(pty.slave());
  TerminalSession session(pty.slave(), pty.slave(), -1);
  const termios raw = modesOf(pty.slave());
  session.display().clear();
  session.display().putCell(3, 3, 'Q');
  session.display().flush();
  pty.stopAnswering();
  tcsetattr(pty.slave(), TCSANOW, &before);  // what a shell does while the program is stopped
  std::size_t start = pty.output().size();
  raise(SIGCONT);
  session.display().flush();
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), raw));
  std::string after = pty.output().substr(start);
  ASSERT_NE(after.find("Q"), std::string::npos) << after;
  EXPECT_LT(after.find("\x1b[2J"), after.find("Q")) << after;
  session.restore();
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
}

// A terminal that goes away under the program's output is handled like a hang-up.
TEST(TerminalSession, OutputToATerminalGoneIsAHangUp) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AnsweringTerminal pty(25, 80);
    TerminalSession session(pty.slave(), pty.slave(), -1);
    pty.closeFarEnd();
    session.display().putCell(1, 1, 'x');
    session.display().flush();
    _exit(0);  // not reached: the hang-up has ended the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// A crash leaves the terminal as it was found: modes back, cursor shown at the model's cursor.
TEST(TerminalSession, CrashRestoresTheTerminal) {
  AnsweringTerminal pty(25, 80);
  const termios before = modesOf(pty.slave());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalSession session(pty.slave(), pty.slave(), -1);
    session.display().setCursor(3, 4);
    session.display().flush();
    abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  std::string out = pty.output();
  ASSERT_GE(out.size(), 17u);
  EXPECT_EQ(out.substr(out.size() - 17), "\x1b[r\x1b[3;4H\r\n\x1b[?25h");
}

}  // namespace
}  // namespace vorlix
