#pragma once
// laptop-sim started by a test: its port path, signals to start a save and to end a load, and
// its summaries ("key: value" lines, a block per transfer), read as they come or once it has
// ended.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/E2eSupport.h"

namespace vorlix::testsupport {

class LaptopSimProcess {
 public:
  using Summary = std::map<std::string, std::string>;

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
    while (readLine(line, std::nullopt)) {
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
  // A load run with --opens-when-told: its program opens COM: now. (A SIGTERM sent after this
  // is read after it.)
  void openCom() { ::kill(pid_, SIGUSR1); }
  // The current load ends once every byte the PC has written so far has reached the laptop.
  void endLoadOnceArrived() { ::kill(pid_, SIGUSR2); }
  void terminate() { ::kill(pid_, SIGTERM); }

  // The summary of the next transfer to end, once it is out; nothing if none came within
  // `timeout`. It is kept for value() and number() too.
  std::optional<Summary> nextSummary(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Summary summary;
    std::string line;
    while (readLine(line, deadline)) {
      if (line.empty() && !summary.empty()) {
        summaries_.push_back(summary);
        return summary;
      }
      addLine(summary, line);
    }
    return std::nullopt;
  }

  // Waits for the end; the summaries of its transfers not read yet and its exit status.
  std::optional<int> finish(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // One block of "key: value" lines per transfer, an empty line after each.
        std::string line;
        Summary summary;
        while (readLine(line, std::nullopt)) {
          if (line.empty() && !summary.empty()) {
            summaries_.push_back(std::exchange(summary, {}));
          } else {
            addLine(summary, line);
          }
        }
        if (!summary.empty()) summaries_.push_back(summary);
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
  // Every summary read so far, for a failure message.
  std::string summaries() const {
    std::string text;
    for (const Summary& summary : summaries_) {
      for (const auto& [key, entry] : summary) text += key + ": " + entry + "\n";
      text += "\n";
    }
    return text;
  }

 private:
  static void addLine(Summary& summary, const std::string& line) {
    auto colon = line.find(": ");
    if (colon != std::string::npos) summary[line.substr(0, colon)] = line.substr(colon + 2);
  }

  // The next line of the output; false at its end, or when `deadline` (if any) has passed.
  bool readLine(std::string& line, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return true;
      }
      int waitMs = -1;
      if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        waitMs = static_cast<int>(left.count());
      }
      pollfd readable{out_, POLLIN, 0};
      const int ready = ::poll(&readable, 1, waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[1024];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        line = std::exchange(buffer_, {});
        return !line.empty();
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string port_;
  std::string buffer_;  // output read but not yet taken as lines
  std::optional<int> status_;
  std::vector<Summary> summaries_;
};

}  // namespace vorlix::testsupport
