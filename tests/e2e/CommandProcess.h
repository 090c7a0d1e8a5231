#pragma once
// `vorlix send` or `vorlix receive` started by a test, without a terminal: in its own working
// directory, with all four VORLIX_COMn set (to nonexistent paths unless given), standard input
// from a file (or /dev/null), standard output to a file, and standard error read as it comes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eSupport.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {

struct CommandSetup {
  std::vector<std::string> arguments;  // after "vorlix"
  std::filesystem::path directory;
  std::map<std::string, std::string> environment;  // VORLIX_COMn, VORLIX_DRIVER
  std::string standardInput = "/dev/null";
  std::string standardOutput = "/dev/null";
  // Standard error on a pseudo-terminal, so that the progress line is drawn.
  bool errorsOnTerminal = false;
};

class CommandProcess {
 public:
  explicit CommandProcess(const CommandSetup& setup) {
    // err[0] the end the test reads, err[1] the one the command writes to.
    int err[2];
    if (setup.errorsOnTerminal) {
      errorTerminal_.emplace();
      err[0] = errorTerminal_->master();
      err[1] = errorTerminal_->slave();
    } else if (::pipe(err) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::map<std::string, std::string> environment = setup.environment;
    for (int port = 1; port <= 4; ++port) {
      const std::string name = "VORLIX_COM" + std::to_string(port);
      if (environment.count(name) == 0) environment[name] = "/nonexistent/vorlix-test-" + name;
    }
    std::vector<std::string> argv = {vorlixPath()};
    argv.insert(argv.end(), setup.arguments.begin(), setup.arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(setup.directory.c_str()) != 0) ::_exit(126);
      const int in = ::open(setup.standardInput.c_str(), O_RDONLY);
      const int out = ::open(setup.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err[1], 2);
      if (!errorTerminal_) {
        ::close(err[0]);
        ::close(err[1]);
      }
      ::unsetenv("VORLIX_DRIVER");
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    // The command's copy alone keeps its end open: once it has ended, reads see the end.
    if (errorTerminal_) {
      errorTerminal_->closeSlave();
    } else {
      ::close(err[1]);
    }
    err_ = err[0];
    ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
  }
  ~CommandProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0 && !errorTerminal_) ::close(err_);
  }
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  void signal(int number) { ::kill(pid_, number); }

  // True once standard error has shown `text`.
  bool waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (errors_.find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readMore(static_cast<int>(left.count()))) return false;
    }
  }

  // The exit status (128 + N after signal N), once it has ended; nothing within `timeout`.
  std::optional<int> finish(std::chrono::milliseconds timeout) {
    const bool ended = waitUntil(
        [&] {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        timeout);
    if (!ended) return std::nullopt;
    while (readMore(0)) {
    }
    return status_;
  }

  // Standard error so far (all of it after finish).
  const std::string& errors() const { return errors_; }

 private:
  // Reads what standard error has; false at its end or when nothing came within `waitMs`.
  bool readMore(int waitMs) {
    pollfd readable{err_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, waitMs);
    if (ready <= 0) return false;
    char chunk[1024];
    const ssize_t n = ::read(err_, chunk, sizeof chunk);
    // A terminal's master reads EIO once the command has ended: the end, as a pipe's 0.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    errors_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  std::optional<PseudoTerminal> errorTerminal_;  // standard error's, when it is one
  pid_t pid_ = -1;
  int err_ = -1;
  std::string errors_;
  std::optional<int> status_;
};

}  // namespace vorlix::testsupport
