// What vorlix does before it touches the terminal: --help, --version and --ports, the refusal
// of a command line it does not take, and of a standard input that is no terminal or a
// terminal that is too small.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status;
  std::string output;
};

// Runs a shell command line without a terminal; its standard output (and error, with 2>&1).
Outcome run(const std::string& commandLine) {
  Outcome result{-1, {}};
  FILE* pipe = ::popen((commandLine + " < /dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.output += buffer.data();
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(CommandLine, HelpAndVersionPrintAndExitWithoutATerminal) {
  Outcome help = run(vorlixPath() + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: vorlix", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("VORLIX_COM1"), std::string::npos);
  Outcome version = run(vorlixPath() + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "vorlix " VORLIX_VERSION "\n");  // the project's version
}

TEST(CommandLine, PortsListsFourPortsAndExitsWithoutATerminal) {
  // Every variable is set, so that the listing shows no device of this machine.
  const std::string environment =
      "VORLIX_COM1=/nonexistent/vorlix-com1 VORLIX_COM2= VORLIX_COM3=/ "
      "VORLIX_COM4=/nonexistent/vorlix-com4 ";
  Outcome ports = run(environment + vorlixPath() + " --ports");
  EXPECT_EQ(ports.status, 0);
  EXPECT_EQ(ports.output,
            "COM1  VORLIX_COM1  no such device          /nonexistent/vorlix-com1\n"
            "COM2  VORLIX_COM2\n"
            "COM3  VORLIX_COM3  not a character device  /\n"
            "COM4  VORLIX_COM4  no such device          /nonexistent/vorlix-com4\n")
      << ports.output;
  Outcome help = run(vorlixPath() + " --help");
  EXPECT_NE(help.output.find("--ports"), std::string::npos);
}

// What a command line does in a terminal, as a newcomer tries it: the options print on
// standard output and exit 0; an unknown option or an extra argument is refused on standard
// error with status 2, before vorlix draws anything or opens a port; the DOS tails start it.
enum class Answer { StandardOutput, Refusal, Menu };

struct ConventionCase {
  std::string arguments;
  Answer answer;
  std::string firstLine;  // of standard output, of standard error, or the menu's port row
  int status;
  std::string typed{};  // keys for the port prompt, for a tail that asks for the port
};

void PrintTo(const ConventionCase& c, std::ostream* os) {
  *os << "vorlix " << c.arguments;
}

class CommandLineConventions : public ::testing::TestWithParam<ConventionCase> {
 protected:
  TempDirectory dir;
  PseudoTerminal line;  // every COM port works: a tail taken by mistake would open one
};

TEST_P(CommandLineConventions, StreamFirstLineAndStatus) {
  const ConventionCase& c = GetParam();
  TmuxOptions options = vorlixOptions(line.slavePath(), dir.path());
  options.rows = 50;  // the whole help stays on the screen
  for (const char* port : {"VORLIX_COM2", "VORLIX_COM3", "VORLIX_COM4"}) {
    options.environment[port] = line.slavePath();
  }
  TmuxSession tmux = TmuxSession::shell(
      vorlixPath() + " " + c.arguments + " 2>" + (dir.path() / "err").string() + "; echo status=$?",
      options);
  if (c.answer == Answer::Menu) {
    if (!c.typed.empty()) {
      ASSERT_TRUE(tmux.waitForText("Com port: <Range 1 - 4>?", 5s)) << tmux.screen();
      tmux.sendText(c.typed);
      tmux.sendKey("Enter");
    }
    ASSERT_TRUE(tmux.waitForText(c.firstLine, 5s)) << tmux.screen();
    tmux.sendText("q");
  }
  const std::string status = "status=" + std::to_string(c.status);
  ASSERT_TRUE(tmux.waitForText("status=", 5s)) << tmux.screen();
  const std::vector<std::string> rows = tmux.capturePane();
  const std::string errors = readFile(dir.path() / "err");
  switch (c.answer) {
    case Answer::StandardOutput:
      EXPECT_EQ(rows[0], c.firstLine) << tmux.screen();
      EXPECT_NE(std::find(rows.begin(), rows.end(), status), rows.end()) << tmux.screen();
      EXPECT_EQ(errors, "");
      break;
    case Answer::Refusal:
      // Nothing on the terminal but the shell's line: no screen was drawn.
      EXPECT_EQ(rows[0], status) << tmux.screen();
      for (std::size_t row = 1; row < rows.size(); ++row) EXPECT_EQ(rows[row], "") << row;
      EXPECT_EQ(errors, c.firstLine +
                            "\nUsage: vorlix [OPTION | TAIL]\n"
                            "Try 'vorlix --help' for more information.\n");
      break;
    case Answer::Menu:
      EXPECT_TRUE(tmux.waitForText(status, 5s)) << tmux.screen();
      EXPECT_EQ(errors, "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    NewcomerTries, CommandLineConventions,
    ::testing::Values(
        ConventionCase{"--help", Answer::StandardOutput, "Usage: vorlix [OPTION | TAIL]", 0},
        ConventionCase{"-h", Answer::StandardOutput, "Usage: vorlix [OPTION | TAIL]", 0},
        ConventionCase{"--version", Answer::StandardOutput, "vorlix " VORLIX_VERSION, 0},
        ConventionCase{"-V", Answer::StandardOutput, "vorlix " VORLIX_VERSION, 0},
        ConventionCase{"--port", Answer::Refusal, "vorlix: unknown option '--port'", 2},
        ConventionCase{"2 -x", Answer::Refusal, "vorlix: unknown option '-x'", 2},
        ConventionCase{"--help x", Answer::Refusal, "vorlix: unexpected argument 'x' with '--help'",
                       2},
        ConventionCase{"2t", Answer::Menu, "Com port: 2             Speed: 19200", 0},
        ConventionCase{"t", Answer::Menu, "Com port: 1             Speed: 19200", 0},
        ConventionCase{"7", Answer::Menu, "Com port: 3             Speed: 9600", 0, "3"},
        ConventionCase{"-- -1", Answer::Menu, "Com port: 1             Speed: 9600", 0, "1"}));

TEST(CommandLine, NoTerminalMeansAMessageAndStatus1) {
  Outcome noTerminal = run(vorlixPath() + " 2>&1");
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_EQ(noTerminal.output, "vorlix: standard input and standard output must be a terminal\n");
}

TEST(CommandLine, ATooSmallTerminalIsRefusedBeforeTheScreenIsTouched) {
  TmuxOptions options;
  options.columns = 70;
  options.rows = 20;
  TmuxSession tmux =
      TmuxSession::shell(asJob("echo kept; " + vorlixPath() + "; echo status=$?"), options);
  ASSERT_TRUE(tmux.waitForText("status=1", 5s)) << tmux.screen();
  auto rows = tmux.capturePane();
  EXPECT_EQ(rows[0], "kept");
  EXPECT_EQ(rows[1] + rows[2],  // wrapped at column 70
            "vorlix: the terminal must have at least 80 columns and 24 rows (this one has 70 "
            "columns and 20 rows)")
      << tmux.screen();
}

}  // namespace
}  // namespace vorlix::testsupport
