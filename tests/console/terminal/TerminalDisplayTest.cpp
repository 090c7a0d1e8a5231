#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "console/Console.h"
#include "console/FakeKeyboard.h"
#include "console/terminal/TerminalDisplay.h"
#include "console/terminal/VtermScreen.h"

namespace vorlix {
namespace {

using testsupport::FakeKeyboard;
using testsupport::VtermScreen;

TEST(TerminalStart, FromSizeAndReport) {
  struct Case {
    TerminalSize size;
    std::optional<Position> report;
    int rowOffset;
    Position cursor;
    bool clearFirst;
  };
  const Case cases[] = {
      {{24, 80}, Position{5, 1}, 0, {5, 1}, false},
      {{25, 80}, Position{25, 3}, 0, {25, 3}, false},  // the console moves off row 25 itself
      {{40, 80}, Position{24, 7}, 0, {24, 7}, false},
      {{40, 80}, Position{25, 1}, 1, {24, 1}, false},
      {{40, 80}, Position{30, 1}, 6, {24, 1}, false},
      {{30, 120}, Position{3, 100}, 0, {3, 80}, false},
      {{25, 80}, std::nullopt, 0, {1, 1}, true},
  };
  for (const Case& c : cases) {
    TerminalStart start = TerminalStart::from(c.size, c.report);
    EXPECT_EQ(start.geometry, (TerminalGeometry{c.size.rows, c.size.columns, c.rowOffset}));
    EXPECT_EQ(start.cursor, c.cursor);
    EXPECT_EQ(start.clearFirst, c.clearFirst);
  }
}

// The console drawing through a TerminalDisplay into a pipe, read by a terminal emulator.
class ConsoleOnTerminal : public ::testing::Test {
 protected:
  void start(int rows, Position report, const std::string& before = "") {
    ASSERT_EQ(pipe2(pipe_, O_NONBLOCK), 0);
    screen_ = std::make_unique<VtermScreen>(rows, 80);
    screen_->write(before);
    display_ = std::make_unique<TerminalDisplay>(
        pipe_[1], TerminalStart::from(TerminalSize{rows, 80}, report));
    console_ = std::make_unique<Console>(*display_, keyboard_);
    pump();
  }
  void TearDown() override {
    for (int fd : pipe_) {
      if (fd >= 0) close(fd);
    }
  }
  void pump() {
    char buffer[8192];
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) {
      screen_->write(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  std::string terminalRow(int row, int columns = 80) {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      char32_t g = screen_->glyph(row, column);
      text += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return text;
  }
  static std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
  }

  int pipe_[2] = {-1, -1};
  FakeKeyboard keyboard_;
  std::unique_ptr<VtermScreen> screen_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleOnTerminal, EarlierTextScrollsWithTheModelUntilCleared) {
  start(25, Position{24, 1}, "\x1b[23;1H$ vorlix\x1b[25;1Hstatus line");
  console_->printText("one");
  console_->endLine();  // from row 24: scrolls
  console_->printText("two");
  pump();
  EXPECT_EQ(terminalRow(22), padded("$ vorlix"));
  EXPECT_EQ(terminalRow(23), padded("one"));
  EXPECT_EQ(terminalRow(24), padded("two"));
  EXPECT_EQ(terminalRow(25), padded("status line"));  // row 25 never moves

  console_->clearScreen();
  console_->printText("menu");
  pump();
  EXPECT_EQ(terminalRow(1), padded("menu"));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(terminalRow(row), padded("")) << row;
}

TEST_F(ConsoleOnTerminal, TallTerminalPutsTheCursorRowAtModelRow24) {
  start(40, Position{30, 1}, "\x1b[30;1H$ vorlix\x1b[40;1Hbottom");
  EXPECT_EQ(console_->cursor(), (Position{24, 1}));
  console_->moveCursor(1, 1);
  console_->printText("top");
  pump();
  EXPECT_EQ(terminalRow(7), padded("top"));
  EXPECT_EQ(terminalRow(30), padded("$ vorlix"));
  console_->clearScreen();
  console_->moveCursor(2, 5);
  console_->printText("x");
  pump();
  EXPECT_EQ(terminalRow(2), padded("    x"));
  EXPECT_EQ(terminalRow(40), padded("")) << "the first clear blanks the whole terminal";
}

TEST_F(ConsoleOnTerminal, CounterUpdatesWriteOnlyWhatChanged) {
  start(25, Position{1, 1});
  console_->clearScreen();
  console_->moveCursor(20, 29);
  console_->printNumber(123);
  std::uint64_t before = display_->bytesWritten();
  console_->moveCursor(20, 29);
  console_->printNumber(123);
  EXPECT_EQ(display_->bytesWritten(), before);
  console_->moveCursor(20, 29);
  console_->printNumber(124);
  EXPECT_LE(display_->bytesWritten() - before, 2u);
  pump();
  EXPECT_EQ(terminalRow(20), padded(std::string(28, ' ') + " 124"));
}

TEST_F(ConsoleOnTerminal, ClearToEndBlanksTheModelAndEarlierTextBelowTheCursor) {
  start(25, Position{3, 1}, "\x1b[2;1H$ vorlix\x1b[9;1Hold text\x1b[25;1Hstatus line");
  console_->moveCursor(8, 4);
  console_->printText("abcdef");
  console_->moveCursor(20, 24);
  console_->printText("Bytes:  1500");
  console_->moveCursor(8, 7);
  console_->clearToEndOfScreen();
  pump();
  EXPECT_EQ(terminalRow(2), padded("$ vorlix"));  // above the cursor: kept
  EXPECT_EQ(terminalRow(8), padded("   abc"));
  for (int row = 9; row <= 25; ++row) EXPECT_EQ(terminalRow(row), padded("")) << row;
  std::uint64_t before = display_->bytesWritten();
  console_->clearToEndOfScreen();
  EXPECT_EQ(display_->bytesWritten(), before);  // blank already: nothing to send
}

TEST_F(ConsoleOnTerminal, FinishLeavesTheCursorAtTheConsoleCursor) {
  start(24, Position{3, 1});
  console_->clearScreen();
  console_->moveCursor(10, 20);
  console_->printText("bye");
  console_->endLine();
  display_->finish();
  pump();
  EXPECT_TRUE(screen_->cursorVisible());
  EXPECT_EQ(screen_->cursor(), (Position{11, 1}));
  EXPECT_EQ(terminalRow(10), padded(std::string(19, ' ') + "bye"));
  EXPECT_EQ(display_->exitBytes(), "\x1b[r\x1b[11H\x1b[?25h");
}

// Whatever the shell writes after the program starts at column 1 of a row of its own: a
// cursor elsewhere gets one line end, one at column 1 nothing.
TEST(TerminalDisplayExit, TheShellGoesOnAtColumn1OfANewRow) {
  struct Case {
    const char* name;
    std::function<void(Console&)> draw;
    Position shellAt;
    int scrolled;  // rows the terminal scrolled for the line end
  };
  const Case cases[] = {
      {"after a message", [](Console& c) { c.printText("Error 68 at pgm-ctr: 200"); }, {3, 1}, 0},
      {"at column 1 already",
       [](Console& c) {
         c.moveCursor(14, 32);
         c.printText("<Q>uit");
         c.endLine();
       },
       {15, 1},
       0},
      {"text ending in column 80 of row 24",
       [](Console& c) {
         c.moveCursor(24, 71);
         c.printText("0123456789");
       },
       {25, 1},
       0},
      {"on the bottom row",
       [](Console& c) {
         c.moveCursor(25, 1);
         c.printText("last");
       },
       {25, 1},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    VtermScreen screen(25, 80);
    {
      TerminalDisplay display(fds[1], TerminalStart::from(TerminalSize{25, 80}, Position{1, 1}));
      FakeKeyboard keyboard;
      Console console(display, keyboard);
      console.endLine();
      c.draw(console);
      display.finish();
    }
    char buffer[8192];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
      screen.write(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    screen.write("$");  // the shell's prompt
    EXPECT_EQ(screen.cursor(), (Position{c.shellAt.row, c.shellAt.column + 1}));
    EXPECT_EQ(screen.glyph(c.shellAt.row, 1), U'$');
    if (c.scrolled > 0) {
      EXPECT_EQ(screen.glyph(24, 1), U'l');  // "last" moved up a row
    }
    close(fds[0]);
    close(fds[1]);
  }
}

// While the terminal is too small the notice stands alone; keys and output still change the
// model, which comes back whole once the terminal is big enough.
TEST_F(ConsoleOnTerminal, TooSmallTerminalShowsTheNoticeThenTheModelAgain) {
  start(25, Position{1, 1});
  console_->clearScreen();
  console_->moveCursor(5, 1);
  console_->printText("menu");
  pump();
  screen_ = std::make_unique<VtermScreen>(20, 70);
  display_->resize(TerminalSize{20, 70});
  console_->moveCursor(6, 1);
  console_->printText("answer");
  pump();
  EXPECT_EQ(terminalRow(1, 70), padded(TerminalRenderer::kTooSmallNotice).substr(0, 70));
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(terminalRow(row, 70), std::string(70, ' '));
  EXPECT_EQ(display_->exitBytes(), "\x1b[r\x1b[2H\x1b[?25h");  // below the notice
  screen_ = std::make_unique<VtermScreen>(25, 80);
  display_->resize(TerminalSize{25, 80});
  display_->flush();
  pump();
  EXPECT_EQ(terminalRow(1), padded(""));
  EXPECT_EQ(terminalRow(5), padded("menu"));
  EXPECT_EQ(terminalRow(6), padded("answer"));
  EXPECT_EQ(display_->exitBytes(), "\x1b[r\x1b[6;7H\r\n\x1b[?25h");
}

TEST_F(ConsoleOnTerminal, NoReportStartsOnAClearedTerminal) {
  ASSERT_EQ(pipe2(pipe_, O_NONBLOCK), 0);
  screen_ = std::make_unique<VtermScreen>(25, 80);
  screen_->write("\x1b[5;1Hold text");
  display_ =
      std::make_unique<TerminalDisplay>(pipe_[1], TerminalStart::from(TerminalSize{25, 80}, {}));
  console_ = std::make_unique<Console>(*display_, keyboard_);
  console_->printText("hi");
  pump();
  EXPECT_EQ(terminalRow(1), padded("hi"));
  EXPECT_EQ(terminalRow(5), padded(""));
}

}  // namespace
}  // namespace vorlix
