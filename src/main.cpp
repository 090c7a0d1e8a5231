// vorlix: moves files over a serial line between this PC and a Model 100 / Tandy 200 laptop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/terminal/TerminalSession.h"
#include "core/ChannelList.h"
#include "core/posix/PollWaiter.h"
#include "core/posix/StopSignals.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "mainflow/ProgramCycle.h"
#include "mainflow/StartUp.h"
#include "serial/pc/EmulatedPcDriver.h"
#include "serial/ports/PortListing.h"
#include "serial/tty/TtyPortDriver.h"

namespace {

// The build gives the version, from the one place it is set: CMake's project().
constexpr const char* kVersion = "vorlix " VORLIX_VERSION;

constexpr const char* kUsage =
    "Usage: vorlix [PORT][T]\n"
    "       vorlix --ports | --help | --version\n"
    "Moves files over a serial line between this PC and a Model 100 / Tandy 200 laptop.\n"
    "\n"
    "  PORT   1 to 4: COM1 to COM4 (default 1; any other number asks for the port)\n"
    "  T      a T among the first three characters selects 19200 bit/s (default 9600)\n"
    "  --ports  lists COM1 to COM4: the device, where it came from, what it is, and whether\n"
    "           another program holds it\n"
    "\n"
    "COMn is the device named by VORLIX_COMn, e.g. VORLIX_COM1=/dev/serial/by-id/usb-FTDI_...;\n"
    "unset, /dev/ttyS(n-1) when the kernel found a UART there; the numbers left go to the USB\n"
    "serial adapters of /dev/serial/by-id, in name order.\n"
    "VORLIX_DRIVER=pc runs the port through the PC UART driver on an emulated PC.\n"
    "Keys: R receive, S send, Q quit; Ctrl-\\ ends the program at once.\n"
    "See vorlix(1) for the error numbers.\n";

std::unique_ptr<vorlix::PortDriver> makeDriver() {
  const char* choice = std::getenv("VORLIX_DRIVER");
  if (choice != nullptr && std::strcmp(choice, "pc") == 0) {
    return vorlix::makeEmulatedPcDriver([](const char* name) { return std::getenv(name); });
  }
  return std::make_unique<vorlix::TtyPortDriver>(
      [](const char* name) { return std::getenv(name); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--ports") {
    const vorlix::PortLocator locator([](const char* name) { return std::getenv(name); });
    std::fputs(vorlix::portListing(locator).c_str(), stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("%s\n", kVersion);
    return 0;
  }

  vorlix::ChannelList channels;
  vorlix::StopSignals stopSignals(channels);
  std::unique_ptr<vorlix::TerminalSession> terminal;
  try {
    terminal = std::make_unique<vorlix::TerminalSession>(STDIN_FILENO, STDOUT_FILENO,
                                                         stopSignals.stopDescriptor());
  } catch (const vorlix::TerminalUnusable& unusable) {
    std::fprintf(stderr, "%s\n", unusable.what());  // the message names the program itself
    return 1;
  }

  vorlix::Console console(terminal->display(), terminal->keyboard());
  std::unique_ptr<vorlix::PortDriver> driver = makeDriver();
  vorlix::LinuxFileSystem fileSystem;
  vorlix::DiskFiles files(channels, fileSystem);
  vorlix::DirectorySearch search(fileSystem);
  vorlix::PollWaiter waiter(stopSignals.stopDescriptor());
  vorlix::Services services{console, channels, files, search, waiter};
  vorlix::ProgramState state;
  state.commandTail = vorlix::commandTail(arguments);
  vorlix::programCycle(services, *driver, state);
  channels.closeAllIgnoringFailures();
  terminal->restore();
  return 0;
}
