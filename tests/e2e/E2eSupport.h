#pragma once
// Paths of the programs under test, from the build's environment.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace vorlix::testsupport {

// A whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// n letters from `first` on, round the alphabet: text whose every byte says where it stood.
inline std::string letterPattern(std::size_t n, char first = 'A') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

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

// Waits for an event: true as soon as `happened` holds, false if it still does not after
// `timeout`. The time-out only bounds a test that has already failed; it never decides one.
inline bool waitUntil(const std::function<bool()>& happened, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (happened()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vorlix::testsupport
