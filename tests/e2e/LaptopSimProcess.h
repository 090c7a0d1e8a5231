#pragma once
// laptop-sim started by a test: its port path, a signal to start a save, and its summary
// ("key: value" lines) once it has ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eSupport.h"

namespace vorlix::testing {

class LaptopSimProcess {
 public:
  explicit LaptopSimProcess(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> full = {laptopSimPath()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : full) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    std::string line;
    while (readLine(line)) {
      if (line.rfind("port: ", 0) == 0) {
        port_ = line.substr(6);
        return;
      }
    }
    throw std::runtime_error("laptop-sim printed no port");
  }
  ~LaptopSimProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  LaptopSimProcess(const LaptopSimProcess&) = delete;
  LaptopSimProcess& operator=(const LaptopSimProcess&) = delete;

  const std::string& port() const { return port_; }
  void startSave() { ::kill(pid_, SIGUSR1); }
  void terminate() { ::kill(pid_, SIGTERM); }

  // Waits for the end; the summary of its transfers (later keys win) and its exit status.
  std::optional<int> finish(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // One block of "key: value" lines per transfer, an empty line after each.
        std::string line;
        summaries_.emplace_back();
        while (readLine(line)) {
          auto colon = line.find(": ");
          if (colon != std::string::npos) {
            summaries_.back()[line.substr(0, colon)] = line.substr(colon + 2);
          } else if (line.empty() && !summaries_.back().empty()) {
            summaries_.emplace_back();
          }
        }
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  // A value of the summary of transfer `index` (0: the first).
  std::string value(const std::string& key, std::size_t index = 0) const {
    if (index >= summaries_.size()) return "(none)";
    auto found = summaries_[index].find(key);
    return found == summaries_[index].end() ? std::string("(none)") : found->second;
  }
  long number(const std::string& key, std::size_t index = 0) const {
    return std::stol(value(key, index));
  }

 private:
  bool readLine(std::string& line) {
    line.clear();
    char c;
    for (;;) {
      ssize_t n = ::read(out_, &c, 1);
      if (n <= 0) return !line.empty();
      if (c == '\n') return true;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string port_;
  std::optional<int> status_;
  std::vector<std::map<std::string, std::string>> summaries_;
};

}  // namespace vorlix::testing
