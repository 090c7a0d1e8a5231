// The real vorlix in a real terminal (tmux): the port prompt, the menu, the failure stop, the
// file chooser's scroll, and the terminal as it is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleEndToEnd, PortPromptShowsGlyphsWrapsAndErasesBackAcrossTheRowEnd) {
  TempDirectory dir;
  PseudoTerminal line;
  TmuxOptions options;
  options.environment["VORLIX_COM2"] = line.slavePath();
  options.workingDirectory = dir.path();
  // The shell records the terminal's modes before and after, to compare; the status line comes
  // once both are written.
  TmuxSession tmux = TmuxSession::shell(
      asJob("stty -g > before; " + vorlixPath() + " 7; s=$?; stty -g > after; echo status=$s"),
      options);
  ASSERT_TRUE(tmux.waitForText("Com port: <Range 1 - 4>?", 5s)) << tmux.screen();
  EXPECT_EQ(tmux.capturePane()[19], std::string(19, ' ') + "Com port: <Range 1 - 4>?");
  EXPECT_EQ(tmux.cursor(), (TmuxCursor{20, 45}));

  const std::string prompt = std::string(19, ' ') + "Com port: <Range 1 - 4>?";
  auto entryShows = [&](const std::string& row20, const std::string& row21, TmuxCursor at) {
    return waitUntil(
        [&] {
          const auto rows = tmux.capturePane();
          return rows[19] == prompt + row20 && rows[20] == row21 && tmux.cursor() == at;
        },
        5s);
  };

  // Control codes typed into the entry show as their glyphs. Esc erases the entry again; the
  // next key waits until it has (a key right behind an Esc would read as an Alt key: a person
  // types more slowly than tmux).
  tmux.sendKey("C-a");
  tmux.sendKey("C-n");
  ASSERT_TRUE(entryShows(" \u263a\u266b", "", TmuxCursor{20, 47})) << tmux.screen();
  tmux.sendKey("Escape");
  ASSERT_TRUE(entryShows("", "", TmuxCursor{20, 45})) << tmux.screen();
  tmux.sendKey("C-a");
  tmux.sendKey("C-n");
  tmux.sendText("x");
  ASSERT_TRUE(tmux.waitForText("? \u263a\u266bx", 2s)) << tmux.screen();
  tmux.sendKey("BSpace");
  tmux.sendKey("BSpace");
  tmux.sendKey("BSpace");

  // An entry that runs past column 80 continues on row 21; Backspace goes back across.
  tmux.sendText(std::string(40, 'a'));
  EXPECT_TRUE(entryShows(" " + std::string(36, 'a'), std::string(4, 'a'), TmuxCursor{21, 5}))
      << tmux.screen();
  for (int i = 0; i < 5; ++i) tmux.sendKey("BSpace");
  EXPECT_TRUE(entryShows(" " + std::string(35, 'a'), "", TmuxCursor{20, 80})) << tmux.screen();

  // Esc clears it all; "2" then selects COM2 and the menu comes.
  tmux.sendKey("Escape");
  ASSERT_TRUE(entryShows("", "", TmuxCursor{20, 45})) << tmux.screen();
  tmux.sendText("2");
  tmux.sendKey("Enter");
  ASSERT_TRUE(tmux.waitForText("<Q>uit", 5s)) << tmux.screen();
  tmux.sendText("q");
  ASSERT_TRUE(tmux.waitForText("status=0", 5s)) << tmux.screen();
  EXPECT_EQ(readFile(dir.path() / "before"), readFile(dir.path() / "after"));
}

TEST(ConsoleEndToEnd, MenuAsDrawnAndQuitLeavesItWithTheCursorOnRow15) {
  PseudoTerminal line;
  TmuxOptions options;
  options.environment["VORLIX_COM1"] = line.slavePath();
  // Through a shell, which then writes the exit status where vorlix left the cursor.
  TmuxSession tmux = TmuxSession::shell(asJob(vorlixPath() + " t; echo status=$?"), options);
  ASSERT_TRUE(tmux.waitForText("<Q>uit", 5s)) << tmux.screen();
  auto rows = tmux.capturePane();
  EXPECT_EQ(rows[3], std::string(15, ' ') + "VORLIX.EXE - Laptop file transfer utility");
  EXPECT_EQ(rows[4], std::string(31, ' ') + "v1.00");
  EXPECT_EQ(rows[9], std::string(18, ' ') + "Com port: 1             Speed: 19200");
  EXPECT_EQ(rows[11], std::string(31, ' ') + "<R>eceive");
  EXPECT_EQ(rows[12], std::string(31, ' ') + "<S>end");
  EXPECT_EQ(rows[13], std::string(31, ' ') + "<Q>uit");
  tmux.sendKey("F1");  // redraws, nothing else
  tmux.sendText("x");
  tmux.sendText("q");
  ASSERT_TRUE(tmux.waitForText("status=0", 5s)) << tmux.screen();
  rows = tmux.capturePane();
  EXPECT_EQ(rows[13], std::string(31, ' ') + "<Q>uit");
  EXPECT_EQ(rows[14], "status=0");  // the cursor was left at row 15, column 1
}

TEST(ConsoleEndToEnd, MissingPortStopsWithError68UnderTheShellPrompt) {
  TmuxSession tmux =
      TmuxSession::shell(asJob("echo before; " + vorlixPath() + " 3; echo status=$?"));
  ASSERT_TRUE(tmux.waitForText("status=0", 5s)) << tmux.screen();
  auto rows = tmux.capturePane();
  EXPECT_EQ(rows[0], "before");
  EXPECT_EQ(rows[1], "");  // the message comes on the row below the cursor
  EXPECT_EQ(rows[2], "Error 68 at pgm-ctr: 200");
  EXPECT_EQ(rows[3], "status=0");  // the shell goes on at column 1 of the next row
}

TEST(ConsoleEndToEnd, HundredNamesPutThePromptOnRow24AndALongAnswerScrollsRows1To24) {
  TempDirectory dir;
  for (int i = 0; i < 100; ++i) std::ofstream(dir.path() / ("F" + std::to_string(100 + i) + ".DO"));
  PseudoTerminal line;
  TmuxSession tmux = TmuxSession::shell(asJob(vorlixPath() + "; echo status=$?"),
                                        vorlixOptions(line.slavePath(), dir.path()));
  ASSERT_TRUE(tmux.waitForText("<Q>uit", 5s)) << tmux.screen();
  tmux.sendText("s");
  ASSERT_TRUE(tmux.waitForText(" File to Send:", 5s)) << tmux.screen();
  auto rows = tmux.capturePane();
  EXPECT_EQ(rows[1].substr(0, 7), "F100.DO");
  EXPECT_EQ(rows[20].substr(56, 7), "F199.DO");
  EXPECT_EQ(rows[23], " File to Send:");
  EXPECT_EQ(tmux.cursor(), (TmuxCursor{24, 16}));
  tmux.sendText(std::string(70, 'z'));
  // The last z shows on row 24 once the screen has scrolled.
  ASSERT_TRUE(waitUntil([&] { return tmux.capturePane()[23] == std::string(5, 'z'); }, 5s))
      << tmux.screen();
  rows = tmux.capturePane();
  EXPECT_EQ(rows[0].substr(0, 7), "F100.DO");  // row 2 moved up to row 1
  EXPECT_EQ(rows[22].substr(0, 20), " File to Send: " + std::string(5, 'z'));
  EXPECT_EQ(rows[23], std::string(5, 'z'));
  EXPECT_EQ(rows[24], "");  // row 25 stays as it was
  tmux.sendKey("C-\\");     // the quit key ends it at once, cleanly
  ASSERT_TRUE(tmux.waitForText("status=0", 5s)) << tmux.screen();
}

}  // namespace
}  // namespace vorlix::testsupport
