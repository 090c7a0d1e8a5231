/*
 * Creates the pty pair, sets the slave raw and, if asked, puts a symlink to it at linkPath_. The
 * constructor does all the setup in order and throws at the first failure; the destructor removes
 * only a link that still points to this pty.
 */
#include "laptop-sim/PtyPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vorlix::laptopsim {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyPort::PtyPort(const std::string& linkPath) : linkPath_(linkPath) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the simulator.
  master_ = Descriptor(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (master_.get() < 0) fail("cannot create a pseudo-terminal");
  if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) fail("cannot unlock the pty");
  std::array<char, 128> name{};
  if (ptsname_r(master_.get(), name.data(), name.size()) != 0) fail("cannot name the pty");
  path_ = name.data();
  slave_ = Descriptor(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (slave_.get() < 0) fail("cannot open " + path_);
  termios settings{};
  if (tcgetattr(slave_.get(), &settings) != 0) fail("cannot read the pty settings");
  cfmakeraw(&settings);
  // With flow control left on, the terminal layer would act on 17 and 19 itself instead of passing
  // them through as bytes.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(slave_.get(), TCSANOW, &settings) != 0) fail("cannot set the pty raw");
  if (!linkPath_.empty()) makeLink();
}

PtyPort::~PtyPort() {
  if (!linked_) return;
  // Only remove the link if it is still ours.
  std::array<char, 256> target{};
  // readlink() adds no terminator, so the returned length bounds the text. A target cut at 255
  // bytes does not match path_, and the link stays.
  const ssize_t length = readlink(linkPath_.c_str(), target.data(), target.size() - 1);
  if (length > 0 && path_ == std::string(target.data(), static_cast<std::size_t>(length))) {
    ::unlink(linkPath_.c_str());
  }
}

std::size_t PtyPort::unreadByPc() const {
  int count = 0;
  // Asked on the slave, because what is written to the master waits in the slave's input queue.
  if (ioctl(slave_.get(), FIONREAD, &count) != 0) fail("cannot ask the pty what is unread");
  return static_cast<std::size_t>(count);
}

void PtyPort::makeLink() {
  struct stat existing {};
  // lstat() looks at the link itself, so a dangling one left by an earlier run is found and
  // replaced, while a regular file or directory is refused.
  if (lstat(linkPath_.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode)) {
      throw std::runtime_error(linkPath_ + " exists and is not a symlink");
    }
    if (::unlink(linkPath_.c_str()) != 0) fail("cannot replace " + linkPath_);
  }
  if (symlink(path_.c_str(), linkPath_.c_str()) != 0) fail("cannot make the link " + linkPath_);
  linked_ = true;
}

}  // namespace vorlix::laptopsim
