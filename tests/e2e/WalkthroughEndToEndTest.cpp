// README's walk through vorlix with laptop-sim, followed as written: its commands are read out
// of README.md (and compared with the manual page's), run in two terminals, and the steps of
// its text taken one by one, a receive and then a send, through to the end of both programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& relative) {
  std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/" + relative);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The indented command lines of README's section on laptop-sim, in order.
std::vector<std::string> readmeCommands() {
  std::vector<std::string> commands;
  bool inSection = false;
  for (const std::string& line : linesOf("README.md")) {
    if (line.starts_with("## ")) inSection = line.starts_with("## Trying it without a laptop");
    if (inSection && line.starts_with("    ")) commands.push_back(line.substr(4));
  }
  return commands;
}

// The example lines of the manual page's walk-through, as a shell would read them.
std::vector<std::string> manPageCommands() {
  std::vector<std::string> commands;
  bool inWalkthrough = false;
  bool inExample = false;
  for (std::string line : linesOf("man/vorlix.1.in")) {
    if (line.starts_with("Trying it without a laptop")) inWalkthrough = true;
    if (line.starts_with(".SH")) inWalkthrough = false;
    if (!inWalkthrough) continue;
    if (line == ".EX" || line == ".EE") {
      inExample = line == ".EX";
    } else if (inExample) {
      replaceAll(line, "\\%", "");
      replaceAll(line, "\\-", "-");
      replaceAll(line, "\\\\", "\\");
      commands.push_back(line);
    }
  }
  return commands;
}

// The value behind `option` in a command line; empty when it is not there.
std::string optionValue(const std::string& command, const std::string& option) {
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    if (word == option && words >> word) return word;
  }
  return {};
}

TEST(Walkthrough, ManPageGivesReadmesCommandsForTheInstalledPrograms) {
  std::vector<std::string> installed;
  for (std::string command : readmeCommands()) {
    replaceAll(command, "build/tools/laptop-sim/", "");
    replaceAll(command, "build/", "");
    installed.push_back(command);
  }
  EXPECT_EQ(manPageCommands(), installed);
}

TEST(Walkthrough, ReadmesCommandsReceiveAndSendAndEndCleanly) {
  const std::vector<std::string> commands = readmeCommands();
  ASSERT_EQ(commands.size(), 3u) << "a program to save, the simulator, vorlix";
  std::string makeProgram = commands[0];
  std::string simulator = commands[1];
  std::string vorlix = commands[2];
  // The two programs meet at the simulator's link; here it goes into a folder of the test's
  // own, and the build's programs stand for "build/...".
  const std::string link = optionValue(simulator, "--link");
  ASSERT_FALSE(link.empty()) << simulator;
  ASSERT_TRUE(vorlix.starts_with("VORLIX_COM1=" + link + " ")) << vorlix;
  TempDirectory dir;
  for (std::string* command : {&simulator, &vorlix}) {
    replaceAll(*command, link, (dir.path() / "m100").string());
    if (command->starts_with("build/")) command->replace(0, 6, binDir() + "/");
    replaceAll(*command, " build/", " " + binDir() + "/");
  }

  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + makeProgram).c_str()), 0);
  const std::string program = readFile(dir.path() / "prog.ba");
  ASSERT_EQ(program, "10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n");

  TmuxOptions options;
  options.workingDirectory = dir.path();
  TmuxOptions simOptions = options;
  simOptions.rows = 60;
  TmuxSession sim = TmuxSession::shell(asJob(simulator + "; echo sim-status=$?"), simOptions);
  ASSERT_TRUE(sim.waitForText("port: ", 5s)) << sim.screen();
  TmuxSession pc = TmuxSession::shell(asJob(vorlix + "; echo status=$?"), options);
  ASSERT_TRUE(pc.waitForText("<Q>uit", 5s)) << pc.screen();

  // Receive: "R", a new name, Enter in the simulator, a key once the counter has stopped.
  ASSERT_TRUE(startReceiveOf(pc, "copy.ba"));
  ASSERT_TRUE(sim.waitForText("to start saving prog.ba", 5s)) << sim.screen();
  sim.sendKey("Enter");
  ASSERT_TRUE(sim.waitForText("result: complete", 30s)) << sim.screen();
  const std::string counted = std::to_string(program.size() + 1);
  ASSERT_TRUE(waitUntil([&] { return pc.capturePane()[19].ends_with(" " + counted); }, 10s))
      << pc.screen();
  pc.sendText(" ");
  // The menu again: the port was opened once more, on the simulator still there.
  ASSERT_TRUE(pc.waitForText("<Q>uit", 5s)) << pc.screen();
  EXPECT_EQ(readFile(dir.path() / "COPY.BA"), program + "\x1a");

  // Send: "S", the file, a key to start, Y at the end.
  pc.sendText("s");
  ASSERT_TRUE(pc.waitForText("File to Send:", 5s)) << pc.screen();
  pc.sendText("prog.ba");
  pc.sendKey("Enter");
  ASSERT_TRUE(pc.waitForText("then any key here to start transfer...", 5s)) << pc.screen();
  pc.sendKey("Enter");
  ASSERT_TRUE(pc.waitForText("Do you need EOF? (Y/N)", 30s)) << pc.screen();
  pc.sendText("y");
  ASSERT_TRUE(sim.waitForText("end: eof", 30s)) << sim.screen() << pc.screen();
  EXPECT_EQ(readFile(dir.path() / "got.ba"), program);

  // End: "Q" in vorlix, then Ctrl-C in the simulator's terminal.
  ASSERT_TRUE(pc.waitForText("<Q>uit", 5s)) << pc.screen();
  pc.sendText("q");
  ASSERT_TRUE(pc.waitForText("status=0", 5s)) << pc.screen();
  EXPECT_EQ(pc.screen().find("Error"), std::string::npos) << pc.screen();
  // The simulator has gone round again and waits for the next save: it is still there.
  auto notes = [&] {
    const std::string screen = sim.screen();
    std::size_t count = 0;
    for (std::size_t at = screen.find("to start saving"); at != std::string::npos;
         at = screen.find("to start saving", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(waitUntil([&] { return notes() == 2; }, 5s)) << sim.screen();
  EXPECT_EQ(sim.screen().find("sim-status"), std::string::npos) << sim.screen();
  sim.sendKey("C-c");
  EXPECT_TRUE(sim.waitForText("sim-status=0", 5s)) << sim.screen();
}

}  // namespace
}  // namespace vorlix::testsupport
