#pragma once
// End-to-end harness: runs a command in a detached tmux session of its own (a private server
// on a socket in a fresh temporary folder, no user configuration, no status line), so a test
// can type into a real terminal and read back what it shows. The pane stays after the command
// ends, with its last screen and exit status. Everything is killed and removed on destruction.
// VORLIX_COM1..VORLIX_COM4 not given in the options point at paths that do not exist, so that
// no command started here ever opens a real serial port.
//
//   TmuxOptions options;
//   options.environment["VORLIX_COM1"] = ptyPath;
//   TmuxSession tmux({"/path/to/vorlix"}, options);
//   ASSERT_TRUE(tmux.waitForText("Receive", 5s));
//   tmux.sendText("r");
//   tmux.sendKey("Enter");
//   EXPECT_EQ(tmux.waitForExit(5s), 0);
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDirectory.h"

namespace vorlix::testsupport {

struct TmuxOptions {
  int columns = 80;
  int rows = 25;
  std::map<std::string, std::string> environment;  // added to the command's environment
  std::string workingDirectory;                    // empty: the test's own
};

// A cursor position counted from 1, as the program counts.
struct TmuxCursor {
  int row = 1;
  int column = 1;
  bool operator==(const TmuxCursor&) const = default;
};

class TmuxSession {
 public:
  // `command` is run directly (no shell): program and arguments.
  explicit TmuxSession(const std::vector<std::string>& command, TmuxOptions options = {})
      : options_(std::move(options)),
        directory_(std::make_unique<TempDirectory>(TempDirectory::KeepCurrent{}, "vorlix-tmux")),
        folder_(directory_->string()) {
    socket_ = folder_ + "/socket";
    config_ = folder_ + "/tmux.conf";
    status_ = folder_ + "/status";
    std::ofstream(config_) << "set -g status off\n"
                              "set -g remain-on-exit on\n"
                              "set -g remain-on-exit-format \"\"\n"
                              "set -g default-shell /bin/sh\n"
                              "set -g history-limit 0\n";
    std::vector<std::string> args = {"new-session", "-d",
                                     "-s",          kSession,
                                     "-x",          std::to_string(options_.columns),
                                     "-y",          std::to_string(options_.rows)};
    if (!options_.workingDirectory.empty()) {
      args.insert(args.end(), {"-c", options_.workingDirectory});
    }
    std::map<std::string, std::string> environment = options_.environment;
    for (int port = 1; port <= 4; ++port) {
      std::string name = "VORLIX_COM" + std::to_string(port);
      if (!environment.count(name)) environment[name] = folder_ + "/no-such-port-" + name;
    }
    for (const auto& [name, value] : environment) {
      args.insert(args.end(), {"-e", name + "=" + value});
    }
    // The command runs under a small shell that notes its exit status. tmux marks the pane
    // dead only once it has read all of the pane's output, so nothing has to linger for it.
    // The shell's traps are not inherited: the command gets the default signal actions.
    args.insert(args.end(),
                {"--", "/bin/sh", "-c",
                 "trap : HUP INT QUIT TERM; \"$@\"; s=$?; echo $s > '" + status_ + "'; exit $s",
                 "vorlix-run"});
    args.insert(args.end(), command.begin(), command.end());
    if (tmux(args).status != 0) {
      cleanUp();
      throw std::runtime_error("tmux new-session failed for " + command.front());
    }
  }

  // `shellCommand` is run by /bin/sh -c (pipes, redirections, `cd x && y`).
  static TmuxSession shell(const std::string& shellCommand, TmuxOptions options = {}) {
    return TmuxSession({"/bin/sh", "-c", shellCommand}, std::move(options));
  }

  ~TmuxSession() { cleanUp(); }
  TmuxSession(TmuxSession&& other) noexcept
      : options_(std::move(other.options_)),
        directory_(std::move(other.directory_)),
        folder_(std::move(other.folder_)),
        socket_(std::move(other.socket_)),
        config_(std::move(other.config_)),
        status_(std::move(other.status_)) {}
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  TmuxSession& operator=(TmuxSession&&) = delete;

  // Typed as it stands, byte by byte.
  void sendText(const std::string& text) { tmux({"send-keys", "-t", kSession, "-l", "--", text}); }
  // tmux's key names: Enter, Escape, BSpace, Tab, Up, Down, Left, Right, Home, End, PPage,
  // NPage, IC, DC, F1..F12, C-c, M-x, ...
  void sendKey(const std::string& name) { tmux({"send-keys", "-t", kSession, name}); }
  void resize(int columns, int rows) {
    tmux({"resize-window", "-t", kSession, "-x", std::to_string(columns), "-y",
          std::to_string(rows)});
  }

  // The rows shown, as UTF-8, trailing blanks cut off.
  std::vector<std::string> capturePane() {
    std::string text = tmux({"capture-pane", "-p", "-t", kSession}).output;
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string row = text.substr(start, end - start);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
      start = end + 1;
    }
    rows.resize(static_cast<std::size_t>(options_.rows));
    return rows;
  }
  // The whole screen as one text, for failure messages.
  std::string screen() {
    std::string all;
    for (const std::string& row : capturePane()) all += row + "\n";
    return all;
  }
  TmuxCursor cursor() {
    std::string reply = format("#{cursor_y} #{cursor_x}");
    int y = 0;
    int x = 0;
    std::sscanf(reply.c_str(), "%d %d", &y, &x);
    return TmuxCursor{y + 1, x + 1};
  }

  bool waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (const std::string& row : capturePane()) {
        if (row.find(text) != std::string::npos) return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The command's exit status once it has ended and its pane is closed (128 + the signal's
  // number when a signal ended it); nothing if it still runs after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::optional<int> status;
      std::ifstream file(status_);
      int value = 0;
      if (file >> value) status = value;
      if (status && format("#{pane_dead}").rfind("1", 0) == 0) return status;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static constexpr const char* kSession = "vorlix";

  struct Result {
    int status = -1;
    std::string output;
  };

  std::string format(const std::string& text) {
    return tmux({"display-message", "-p", "-t", kSession, text}).output;
  }

  // Runs tmux on the private socket; its standard output is collected.
  Result tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> full = {"tmux", "-u", "-S", socket_, "-f", config_};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], 1);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 2);
      ::execvp("tmux", argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    Result result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    return result;
  }

  void cleanUp() {
    if (!directory_) return;
    tmux({"kill-server"});
    directory_.reset();
  }

  TmuxOptions options_;
  std::unique_ptr<TempDirectory> directory_;  // the socket, the configuration, the status
  std::string folder_;
  std::string socket_;
  std::string config_;
  std::string status_;
};

}  // namespace vorlix::testsupport
