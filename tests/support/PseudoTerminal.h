#pragma once
// Test support: a pseudo-terminal pair. The program under test works on the slave (its path
// goes into VORLIX_COMn, or it is the program's terminal); the test plays the far end on the
// master, which does not block. The pair keeps its own slave descriptor open, so the line
// stays up while ports open and close on it, until closeSlave(). As a serial line (Raw) the
// slave starts raw; as a terminal (AsOpened) it keeps the modes a new terminal has.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorlix::testsupport {

class PseudoTerminal {
 public:
  enum class Modes { Raw, AsOpened };

  explicit PseudoTerminal(Modes modes = Modes::Raw) {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    slavePath_ = name;
    if (modes == Modes::Raw) {
      termios raw{};
      ::tcgetattr(slave_, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~PseudoTerminal() {
    closeFarEnd();
    closeSlave();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int master() const { return master_; }
  // The pair's own descriptor of the program's side (for termios checks and fills); -1 after
  // closeSlave().
  int slave() const { return slave_; }

  // The terminal's size, as a window would set it.
  void setSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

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
  // Only the program's own descriptors are left on its side (given to a child process, say):
  // once they are closed too, the far end reads the end.
  void closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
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

}  // namespace vorlix::testsupport
