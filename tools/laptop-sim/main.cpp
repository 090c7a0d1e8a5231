// laptop-sim: plays a Model 100 / Tandy 200 on a pseudo-terminal so that vorlix can be tried
// and tested without a laptop. See simUsage() for the command line.
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "laptop-sim/PtyPort.h"
#include "laptop-sim/SignalEvents.h"
#include "laptop-sim/SimOptions.h"
#include "laptop-sim/SimRunner.h"

using namespace vorlix::laptopsim;

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::cerr << "laptop-sim: " << parsed.error << "\n"
              << simUsageLine() << "\n"
              << "Try 'laptop-sim --help' for more information.\n";
    return 2;
  }
  const SimOptions& options = *parsed.options;
  if (options.help) {
    std::cout << simUsage();
    return 0;
  }
  if (options.version) {
    // The build gives the version, from the one place it is set: CMake's project().
    std::cout << "laptop-sim " VORLIX_VERSION "\n";
    return 0;
  }
  for (const Action& action : options.actions) {
    if (action.kind == ActionKind::Save && !std::ifstream(action.file, std::ios::binary)) {
      std::cerr << "laptop-sim: cannot read " << action.file << "\n";
      return 2;
    }
  }
  try {
    std::signal(SIGPIPE, SIG_IGN);
    // Signals are caught before the port is announced: a SIGUSR1 sent right after the
    // announcement must not kill the process.
    SignalEvents signals;
    PtyPort port(options.link);
    std::cout << "port: " << port.path() << std::endl;
    SimRunner runner(options, port, signals, std::cout, std::cerr);
    return runner.run();
  } catch (const std::exception& failure) {
    std::cerr << "laptop-sim: " << failure.what() << "\n";
    return 2;
  }
}
