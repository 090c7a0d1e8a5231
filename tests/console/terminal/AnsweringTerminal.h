#pragma once
// Test support: a pseudo-terminal of a given size for the program's terminal code, with an
// optional answerer thread that plays the terminal: it collects everything written and answers
// the cursor question as told.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {

class AnsweringTerminal : public PseudoTerminal {
 public:
  AnsweringTerminal(int rows, int columns) : PseudoTerminal(Modes::AsOpened) {
    setSize(rows, columns);
  }
  ~AnsweringTerminal() { stopAnswering(); }
  AnsweringTerminal(const AnsweringTerminal&) = delete;
  AnsweringTerminal& operator=(const AnsweringTerminal&) = delete;

  // Keys typed at the terminal.
  void type(const std::string& bytes) { writeFar(bytes); }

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
    pollfd p{master(), POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master(), buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void run() {
    std::size_t answered = 0;
    while (running_) {
      pollfd p{master(), POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master(), buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at; (at = output_.find("\x1b[6n", answered)) != std::string::npos;) {
        answered = at + 4;
        if (!reply_.empty()) type(reply_);
      }
    }
  }

  std::string reply_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string output_;
};

}  // namespace vorlix::testsupport
