#pragma once
// A pseudo-terminal for tests: the program side (slave) and the terminal side (master). An
// optional answerer thread plays the terminal: it collects everything written and answers the
// cursor question as told.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorlix::testsupport {

class TerminalPty {
 public:
  TerminalPty(int rows, int columns) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    setSize(rows, columns);
  }
  ~TerminalPty() {
    stopAnswering();
    ::close(master_);
    ::close(slave_);
  }
  TerminalPty(const TerminalPty&) = delete;
  TerminalPty& operator=(const TerminalPty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void setSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  void type(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }

  // Starts the answerer: `reply` is written each time the program asks ESC [ 6 n.
  void answer(std::string reply) {
    reply_ = std::move(reply);
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
  void stopAnswering() {
    if (!running_.exchange(false)) return;
    thread_.join();
  }
  // What the program wrote so far (from the answerer, or read now when there is none).
  std::string output() {
    if (!running_) drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void drain() {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void run() {
    std::size_t answered = 0;
    while (running_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at; (at = output_.find("\x1b[6n", answered)) != std::string::npos;) {
        answered = at + 4;
        if (!reply_.empty()) type(reply_);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string reply_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string output_;
};

}  // namespace vorlix::testsupport
