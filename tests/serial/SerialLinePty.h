#pragma once
// Test support: a pseudo-terminal pair standing in for a serial line. The program's side is
// the slave (its path goes into VORLIX_COMn); the test plays the far end on the master. The
// pair keeps its own slave descriptor open, so the line stays up while ports open and close
// on it. TestPorts sets all four VORLIX_COMn, so that no test ever reaches a real device.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorlix::testsupport {

class SerialLinePty {
 public:
  SerialLinePty() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    slavePath_ = name;
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~SerialLinePty() {
    closeFarEnd();
    ::close(slave_);
  }
  SerialLinePty(const SerialLinePty&) = delete;
  SerialLinePty& operator=(const SerialLinePty&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int master() const { return master_; }
  // The pair's own descriptor of the program's side (for termios checks and fills).
  int slave() const { return slave_; }

  // The far end sends; waits while the line is full. False when it could not within timeout.
  bool writeFar(const std::string& bytes,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (!waitFor(POLLOUT, deadline)) return false;
    }
    return true;
  }

  // What the far end receives: up to `count` bytes, as many as came within `timeout`.
  std::string readFar(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string got;
    while (got.size() < count) {
      char buffer[4096];
      const std::size_t want = std::min(sizeof buffer, count - got.size());
      const ssize_t n = ::read(master_, buffer, want);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (!waitFor(POLLIN, deadline)) break;
    }
    return got;
  }

  // Everything that arrives until nothing more has come for `quiet`.
  std::string readFarUntilQuiet(std::chrono::milliseconds quiet) {
    std::string got;
    for (;;) {
      const std::string more = readFar(4096, quiet);
      if (more.empty()) return got;
      got += more;
    }
  }

  // Bytes the far end sent that wait unread at the program's side.
  int waitingAtPort() const {
    int count = 0;
    ::ioctl(slave_, FIONREAD, &count);
    return count;
  }
  // Waits until at least `count` bytes wait unread at the program's side.
  bool waitUntilWaitingAtPort(int count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitingAtPort() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The device goes away: reads at the program's side see the end, writes fail.
  void closeFarEnd() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{master_, events, 0};
    return ::poll(&entry, 1, static_cast<int>(left.count()) + 1) > 0;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// The environment for a port driver under test: all four VORLIX_COMn are set, to a nonexistent
// path unless set() names a device. lookup() stays valid while this object lives.
class TestPorts {
 public:
  TestPorts() {
    for (int port = 1; port <= 4; ++port) {
      variables_[variable(port)] = "/nonexistent/vorlix-test-com" + std::to_string(port);
    }
  }
  void set(int port, const std::string& path) { variables_[variable(port)] = path; }
  const std::map<std::string, std::string>& variables() const { return variables_; }
  std::function<const char*(const char*)> lookup() const {
    return [this](const char* name) -> const char* {
      auto found = variables_.find(name);
      return found == variables_.end() ? nullptr : found->second.c_str();
    };
  }

  static std::string variable(int port) { return "VORLIX_COM" + std::to_string(port); }

 private:
  std::map<std::string, std::string> variables_;
};

}  // namespace vorlix::testsupport
