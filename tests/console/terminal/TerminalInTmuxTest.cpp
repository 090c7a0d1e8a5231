// The terminal layer in a real terminal: this test program runs itself inside tmux as a small
// key-echo program (the disabled TerminalChild test, run only with VORLIX_TERMINAL_CHILD set) and
// the parent test types at it and reads the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "console/Console.h"
#include "console/terminal/TerminalSession.h"
#include "e2e/TmuxSession.h"
#include "support/TempDirectory.h"

using namespace std::chrono_literals;

namespace vorlix {
namespace {

using testsupport::TmuxOptions;
using testsupport::TmuxSession;

TEST(TerminalChild, DISABLED_EchoKeys) {
  if (std::getenv("VORLIX_TERMINAL_CHILD") == nullptr) GTEST_SKIP() << "run by TerminalInTmux";
  TerminalSession session(0, 1, -1);
  Console console(session.display(), session.keyboard());
  console.printText("ready");
  console.endLine();
  for (;;) {
    Key key = session.keyboard().waitKey();
    if (key.character == 'q') break;
    console.printText("key " + std::to_string(key.character) + ":" + std::to_string(key.scanCode));
    console.endLine();
  }
  console.printText("bye");
}

std::string self() {
  char path[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TerminalInTmux, KeysScreenAndRestore) {
  const testsupport::TempDirectory folder(testsupport::TempDirectory::KeepCurrent{}, "vorlix-term");
  const std::string dir = folder.string();
  TmuxOptions options;
  options.environment["VORLIX_TERMINAL_CHILD"] = "1";
  TmuxSession tmux = TmuxSession::shell(
      "printf 'before\\n'; stty -g > " + dir + "/modes-before; " + self() +
          " --gtest_filter=TerminalChild.DISABLED_EchoKeys --gtest_also_run_disabled_tests "
          "--gtest_brief=1 >/dev/tty; stty -g > " +
          dir + "/modes-after",
      options);
  ASSERT_TRUE(tmux.waitForText("ready", 5s)) << tmux.screen();
  EXPECT_EQ(tmux.capturePane()[0], "before") << "what was there stays";

  struct Typed {
    const char* key;  // a tmux key name, or literal text after '='
    const char* shown;
  };
  const Typed typed[] = {
      {"F1", "key 0:59"},    {"Up", "key 0:72"},  {"End", "key 0:79"},      {"DC", "key 0:83"},
      {"C-c", "key 3:0"},    {"C-z", "key 26:0"}, {"C-s", "key 19:0"},      {"BSpace", "key 8:0"},
      {"Enter", "key 13:0"}, {"M-x", "key 0:45"}, {"=\u00e9", "key 130:0"}, {"Escape", "key 27:0"},
  };
  for (const Typed& t : typed) {
    std::string key = t.key;
    if (key[0] == '=') {
      tmux.sendText(key.substr(1));
    } else {
      tmux.sendKey(key);
    }
    EXPECT_TRUE(tmux.waitForText(t.shown, 3s)) << t.key << "\n" << tmux.screen();
  }
  tmux.sendText("q");
  ASSERT_EQ(tmux.waitForExit(5s), 0) << tmux.screen();

  std::vector<std::string> rows = tmux.capturePane();
  int byeRow = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rfind("bye", 0) == 0) byeRow = static_cast<int>(i) + 1;
  }
  ASSERT_GT(byeRow, 0) << "the last screen is left in place\n" << tmux.screen();
  EXPECT_EQ(rows[static_cast<std::size_t>(byeRow) - 2], "key 27:0");
  EXPECT_EQ(fileText(dir + "/modes-after"), fileText(dir + "/modes-before"));
  EXPECT_FALSE(fileText(dir + "/modes-before").empty());
}

}  // namespace
}  // namespace vorlix
