/*
 * Connects an emulated UART to a Linux tty. A reader thread polls the tty and a wake eventfd,
 * decodes bytes through MarkedInput, queues the symbols and tells the listener, which collects
 * them with receive. transmit writes directly; when the tty is full, the reader watches for space
 * and tells the listener again. io_ guards the descriptor and settings, input_ the queue and
 * decoder. Where both are held, io_ is taken first, and the reader holds neither while it calls
 * the listener.
 */
#include "serial/pc/TtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/Failure.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kDtr = 0x01;
constexpr std::uint8_t kRts = 0x02;
// 0x10, 0x20 and 0x80 together, in the bit layout modemStatus builds.
constexpr std::uint8_t kAllLinesPresent = 0xB0;  // CTS, DSR, DCD

struct Speed {
  long bitsPerSecond;
  speed_t code;
};

// termios names speeds by B constants, so each is paired with its plain rate for the divisor
// comparison in applyFormatLocked.
constexpr std::array<Speed, 17> kSpeeds = {{{50, B50},
                                            {75, B75},
                                            {110, B110},
                                            {134, B134},
                                            {150, B150},
                                            {200, B200},
                                            {300, B300},
                                            {600, B600},
                                            {1200, B1200},
                                            {1800, B1800},
                                            {2400, B2400},
                                            {4800, B4800},
                                            {9600, B9600},
                                            {19200, B19200},
                                            {38400, B38400},
                                            {57600, B57600},
                                            {115200, B115200}}};

ErrorNumber openFailure(int error) {
  if (error == ENOENT || error == ENODEV || error == ENXIO) return ErrorNumber::DeviceUnavailable;
  if (error == EBUSY) return ErrorNumber::FileAlreadyOpen;
  return ErrorNumber::PathFileAccessError;
}

// TIOCMBIS and TIOCMBIC change just the bits given, so setting DTR leaves RTS as it was.
void setModemLine(int fd, int line, bool raised) {
  // A pseudo-terminal has no modem lines (ENOTTY); there is nothing to drive then.
  ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

// stat follows symbolic links, so a link to a device counts as one.
bool isCharacterDevice(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The eventfd lives as long as the object and serves each reader thread in turn.
TtyLine::TtyLine(std::string path)
    : path_(std::move(path)), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) throw Failure(ErrorNumber::OutOfMemory);
}

TtyLine::~TtyLine() {
  // The reader polls wakeFd_, so it has to end before that descriptor is closed.
  disconnect();
  ::close(wakeFd_);
}

void TtyLine::connect() {
  {
    std::lock_guard lock(io_);
    if (fd_ >= 0 && !gone_) return;
  }
  // Called without io_ held, because disconnect locks it and joins a reader that may be waiting
  // for it.
  disconnect();  // a device that went away is opened afresh
  std::lock_guard lock(io_);
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Failure(openFailure(errno));
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking the
  // caller.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may change errno, so it is saved first.
    const int error = errno;
    ::close(fd);
    throw Failure(error == EWOULDBLOCK ? ErrorNumber::FileAlreadyOpen
                                       : ErrorNumber::PathFileAccessError);
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    throw Failure(ErrorNumber::PathFileAccessError);
  }
  fd_ = fd;
  gone_ = false;
  wantWrite_ = false;
  // A refused format puts fd_ back to -1, so connected() stays false and a later connect starts
  // over.
  try {
    applyFormatLocked();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  // What arrived while unplugged is gone; what an earlier session sent may still be on its way.
  ::tcflush(fd_, TCIFLUSH);
  applyModemControlLocked();
  {
    std::lock_guard input(input_);
    incoming_.clear();
    // A fresh decoder drops any half-read 255 sequence of the previous session.
    marks_ = MarkedInput();
    marks_.setParityEnabled((lineControl_ & 0x08) != 0);
    // disconnect left this set; a reader started before it is reset would return at once.
    stopping_ = false;
  }
  reader_ = std::thread([this] { readLoop(); });
}

// Sets the flag before the wake, so the woken reader finds it at the top of its loop. The join
// happens outside io_, which the reader also takes, and before the close, so the reader never
// polls a closed descriptor. It cannot be called from the reader thread, which cannot join itself.
void TtyLine::disconnect() {
  {
    std::lock_guard input(input_);
    stopping_ = true;
  }
  wakeReader();
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(io_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::lock_guard input(input_);
  incoming_.clear();
}

bool TtyLine::gone() const {
  std::lock_guard lock(io_);
  return gone_;
}

// readLoop holds goneMutex_ while the handler runs, so this waits for a running call to finish;
// the handler itself must not call it.
void TtyLine::setGoneHandler(std::function<void()> handler) {
  std::lock_guard lock(goneMutex_);
  goneHandler_ = std::move(handler);
}

bool TtyLine::connected() const {
  std::lock_guard lock(io_);
  return fd_ >= 0;
}

// Waits for a lineChanged call in progress, so the old listener is not called after this returns.
// A listener must not call it from lineChanged.
void TtyLine::setListener(LineListener* listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = listener;
}

std::optional<LineSymbol> TtyLine::receive() {
  std::lock_guard input(input_);
  if (incoming_.empty()) return std::nullopt;
  const LineSymbol symbol = incoming_.front();
  incoming_.pop_front();
  // True just when the queue drops from 64 to 63, the point at which the reader, which had stopped
  // asking for input, may ask again.
  if (incoming_.size() + 1 == kReadAhead) wakeReader();  // room to read again
  return symbol;
}

// False means the byte was not taken and the caller must offer it again; the listener is told when
// the tty has space. A write error other than a full tty or an interruption marks the device gone
// and reports the byte as taken.
bool TtyLine::transmit(std::uint8_t byte) {
  std::lock_guard lock(io_);
  if (fd_ < 0 || gone_) return true;  // unplugged: the character goes nowhere
  for (;;) {
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wantWrite_ = true;
      wakeReader();
      return false;
    }
    gone_ = true;
    return true;
  }
}

// While unplugged the value is just stored; connect applies it.
void TtyLine::setModemControl(std::uint8_t modemControl) {
  std::lock_guard lock(io_);
  modemControl_ = modemControl;
  if (fd_ >= 0) applyModemControlLocked();
}

// Translates the kernel's TIOCM bits into the UART's layout: CTS and DCD raised give 0x10 | 0x80 =
// 0x90.
std::uint8_t TtyLine::modemStatus() {
  std::lock_guard lock(io_);
  if (fd_ < 0 || gone_) return 0;
  int status = 0;
  if (::ioctl(fd_, TIOCMGET, &status) != 0) return kAllLinesPresent;
  std::uint8_t lines = 0;
  if ((status & TIOCM_CTS) != 0) lines |= 0x10;
  if ((status & TIOCM_DSR) != 0) lines |= 0x20;
  if ((status & TIOCM_RNG) != 0) lines |= 0x40;
  if ((status & TIOCM_CAR) != 0) lines |= 0x80;
  return lines;
}

void TtyLine::setFormat(std::uint16_t divisor, std::uint8_t lineControl) {
  std::lock_guard lock(io_);
  divisor_ = divisor;
  lineControl_ = lineControl;
  {
    // The decoder needs the parity setting to tell which error a mark stands for, and the reader
    // uses it under input_.
    std::lock_guard input(input_);
    marks_.setParityEnabled((lineControl & 0x08) != 0);
  }
  if (fd_ < 0) return;
  try {
    applyFormatLocked();
  } catch (const Failure&) {
    // The device keeps its previous format; the emulated UART cannot report this.
  }
  applyModemControlLocked();
}

// The caller holds io_ with fd_ open. It edits the device's current settings, so what is not
// touched here stays. Line control 0x1A, for example, gives 7 data bits, one stop bit and even
// parity.
void TtyLine::applyFormatLocked() {
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) throw Failure(ErrorNumber::PathFileAccessError);
  ::cfmakeraw(&settings);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | ISTRIP);
  // Has to follow cfmakeraw, which clears PARMRK; without the marks MarkedInput could not
  // recognise errors or breaks.
  settings.c_iflag |= INPCK | PARMRK;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL keeps a missing carrier from blocking or ending the session; HUPCL lowers the modem
  // lines on the last close.
  settings.c_cflag |= CLOCAL | CREAD | HUPCL;
  static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
  settings.c_cflag |= kSizes[lineControl_ & 0x03];
  if ((lineControl_ & 0x04) != 0) settings.c_cflag |= CSTOPB;
  if ((lineControl_ & 0x08) != 0) {
    settings.c_cflag |= PARENB;
    if ((lineControl_ & 0x10) == 0) settings.c_cflag |= PARODD;  // odd, or mark when sticky
    if ((lineControl_ & 0x20) != 0) settings.c_cflag |= CMSPAR;
  }
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  for (const Speed& speed : kSpeeds) {
    // Divisor 12 selects 9600, as 115200 / 9600 = 12. Zero, or a divisor that matches no entry,
    // leaves the device's present speed.
    if (divisor_ != 0 && 115200 / speed.bitsPerSecond == divisor_) {
      ::cfsetispeed(&settings, speed.code);
      ::cfsetospeed(&settings, speed.code);
      break;
    }
  }
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) throw Failure(ErrorNumber::PathFileAccessError);
}

void TtyLine::applyModemControlLocked() {
  setModemLine(fd_, TIOCM_DTR, (modemControl_ & kDtr) != 0);
  setModemLine(fd_, TIOCM_RTS, (modemControl_ & kRts) != 0);
}

// Each round takes a snapshot of the shared state, polls without a lock, then acts on the result.
// A wake sent between snapshot and poll is not lost, since the eventfd stays readable until it is
// read.
void TtyLine::readLoop() {
  const int fd = fd_;  // fixed while this thread runs
  for (;;) {
    bool room = false;
    {
      std::lock_guard input(input_);
      if (stopping_) return;
      room = incoming_.size() < kReadAhead;
    }
    bool wantWrite = false;
    {
      std::lock_guard lock(io_);
      wantWrite = wantWrite_;
    }
    std::array<pollfd, 2> watched{};
    watched[0].fd = fd;
    // With a full queue POLLIN is left out and bytes wait in the kernel; poll still reports a
    // hang-up.
    watched[0].events = static_cast<short>((room ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
    watched[1].fd = wakeFd_;
    watched[1].events = POLLIN;
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    bool news = false;
    bool hungUp = false;
    if ((watched[0].revents & POLLOUT) != 0) {
      std::lock_guard lock(io_);
      // Cleared before the listener is told, so a transmit refused during that call can set it
      // again.
      wantWrite_ = false;
      news = true;
    }
    // Input is tried before the hang-up flags, so bytes that came just before a hang-up are still
    // read.
    if ((watched[0].revents & POLLIN) != 0) {
      std::array<std::uint8_t, kReadAhead> buffer{};
      // Reads at most 32 bytes, each yielding at most one symbol, so the queue peaks at 63 + 32 =
      // 95.
      const ssize_t got = ::read(fd, buffer.data(), buffer.size() / 2);
      if (got > 0) {
        std::lock_guard input(input_);
        for (ssize_t i = 0; i < got; ++i) {
          if (auto symbol = marks_.add(buffer[static_cast<std::size_t>(i)])) {
            incoming_.push_back(*symbol);
          }
        }
        news = true;
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        hungUp = true;
      }
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp = true;
    }
    if (hungUp) {
      std::lock_guard lock(io_);
      gone_ = true;
      news = true;
    }
    // No io_ or input_ is held here, so the listener can call receive or transmit.
    if (news) tellListener();
    if (hungUp) {
      std::lock_guard lock(goneMutex_);
      if (goneHandler_) goneHandler_();
      return;
    }
  }
}

// Wakes add up in the eventfd counter, so several before the next poll cause one round.
void TtyLine::wakeReader() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void TtyLine::tellListener() {
  std::lock_guard lock(listenerMutex_);
  if (listener_ != nullptr) listener_->lineChanged();
}

}  // namespace vorlix
