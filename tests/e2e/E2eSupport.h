#pragma once
// Paths of the programs under test, from the build's environment.
#include <cstdlib>
#include <string>

namespace vorlix::testing {

inline std::string binDir() {
  const char* dir = std::getenv("VORLIX_BIN_DIR");
  return dir != nullptr ? dir : VORLIX_BIN_DIR;
}
inline std::string vorlixPath() {
  return binDir() + "/vorlix";
}
inline std::string laptopSimPath() {
  return binDir() + "/tools/laptop-sim/laptop-sim";
}

// A shell command line run with job control, as from an interactive shell: the program gets a
// process group of its own, so the terminal's quit key reaches it alone, not the shell.
inline std::string asJob(const std::string& commandLine) {
  return "set -m; " + commandLine;
}

}  // namespace vorlix::testing
