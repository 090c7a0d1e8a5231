// vorlix: moves files over a serial line between this PC and a Model 100 / Tandy 200 laptop.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/posix/CommandProgram.h"
#include "console/Console.h"
#include "console/terminal/TerminalSession.h"
#include "core/ChannelList.h"
#include "core/posix/PollWaiter.h"
#include "core/posix/StopSignals.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "mainflow/CommandLine.h"
#include "mainflow/FailureStop.h"
#include "mainflow/ProgramCycle.h"
#include "serial/SteadyLinkClock.h"
#include "serial/XoffLatency.h"
#include "serial/pc/EmulatedPcDriver.h"
#include "serial/ports/PortListing.h"
#include "serial/tty/TtyPortDriver.h"

namespace {

// The build gives the version, from the one place it is set: CMake's project().
constexpr const char* kVersion = "vorlix " VORLIX_VERSION;

// The driver the program runs its ports through; `environment` says where COM1 to COM4 are.
std::unique_ptr<vorlix::PortDriver> makeDriver(
    const vorlix::PortLocator::Environment& environment) {
  const char* choice = std::getenv("VORLIX_DRIVER");
  if (choice != nullptr && std::strcmp(choice, "pc") == 0) {
    return vorlix::makeEmulatedPcDriver(environment);
  }
  return std::make_unique<vorlix::TtyPortDriver>(environment);
}

// The full screen, from the signals to the last screen; a Failure that leaves it comes from
// start-up (the program cycle stops on every later one itself).
int runFullScreen(const std::string& tail) {
  std::optional<std::chrono::milliseconds> latency;
  if (const char* given = std::getenv("VORLIX_LATENCY"); given != nullptr && *given != '\0') {
    latency = vorlix::readXoffLatency(given);
    if (!latency) {
      std::fprintf(stderr, "vorlix: invalid VORLIX_LATENCY '%s' (milliseconds, 0 to 1000)\n",
                   given);
      return 1;
    }
  }
  vorlix::ChannelList channels;
  vorlix::StopSignals stopSignals(channels);
  std::unique_ptr<vorlix::PortDriver> driver =
      makeDriver([](const char* name) { return std::getenv(name); });
  std::unique_ptr<vorlix::TerminalSession> terminal;
  try {
    terminal = std::make_unique<vorlix::TerminalSession>(STDIN_FILENO, STDOUT_FILENO,
                                                         stopSignals.stopDescriptor());
  } catch (const vorlix::TerminalUnusable& unusable) {
    std::fprintf(stderr, "%s\n", unusable.what());  // the message names the program itself
    return 1;
  }

  vorlix::Console console(terminal->display(), terminal->keyboard());
  vorlix::LinuxFileSystem fileSystem;
  vorlix::DiskFiles files(channels, fileSystem);
  vorlix::DirectorySearch search(fileSystem);
  vorlix::PollWaiter waiter(stopSignals.stopDescriptor());
  const vorlix::LinkClockMaker steadyClock = [](vorlix::SerialLink& link) {
    return std::make_unique<vorlix::SteadyLinkClock>(link);
  };
  vorlix::Services services{console, channels, files, search, waiter, steadyClock};
  vorlix::ProgramState state;
  state.commandTail = tail;
  if (const char* trace = std::getenv("VORLIX_TRACE"); trace != nullptr && *trace != '\0')
    state.trace = vorlix::TraceTarget{&fileSystem, trace};
  state.xoffLatency = latency;
  vorlix::programCycle(services, *driver, state);
  channels.closeAllIgnoringFailures();
  terminal->restore();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const vorlix::CommandLine command =
      vorlix::readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case vorlix::CommandAction::Help:
      std::fputs(vorlix::helpText(command.command).c_str(), stdout);
      return 0;
    case vorlix::CommandAction::Version:
      std::printf("%s\n", kVersion);
      return 0;
    case vorlix::CommandAction::Ports: {
      const vorlix::PortLocator locator([](const char* name) { return std::getenv(name); });
      std::fputs(vorlix::portListing(locator).c_str(), stdout);
      return 0;
    }
    case vorlix::CommandAction::Refuse:
      // Before the terminal and any port are touched.
      std::fputs(vorlix::refusalText(command.problem, command.command).c_str(), stderr);
      return vorlix::kRefusedExitStatus;
    case vorlix::CommandAction::Transfer:
      // The same transfers without the full screen: the terminal is never touched.
      return vorlix::runTransferCommand(command.transfer, makeDriver);
    case vorlix::CommandAction::Run:
      break;
  }

  try {
    return runFullScreen(command.tail);
  } catch (const vorlix::Failure& failure) {
    // Start-up failed before the screen was taken: the terminal shows the message as it stands,
    // on a line of its own, and the program ends as the failure stop ends it.
    const vorlix::Text message =
        vorlix::errorMessage(failure.number(), vorlix::locationNumber(failure.location()));
    std::printf("%s\n", message.c_str());
    return 0;
  }
}
