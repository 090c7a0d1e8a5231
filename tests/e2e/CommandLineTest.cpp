// What vorlix does before it touches the terminal: --help, --version and --ports, and the
// refusal of a standard input that is no terminal or a terminal that is too small.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"

namespace vorlix::testing {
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

TEST(CommandLine, OtherTailsAreReadAsTheProgramReadsThem) {
  // "--help" with more behind it is an ordinary tail: the program starts (and, without a
  // terminal, refuses to).
  Outcome tail = run(vorlixPath() + " --help 2 2>&1");
  EXPECT_EQ(tail.status, 1);
  EXPECT_EQ(tail.output.find("Usage:"), std::string::npos);
}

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
}  // namespace vorlix::testing
