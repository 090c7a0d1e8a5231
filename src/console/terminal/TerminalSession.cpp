/*
 * Takes over a terminal in steps and records how to undo each one. Setup goes through signals, raw
 * modes, keyboard, cursor query and display; undo_ holds closures that restore() runs from the
 * back, so the display is finished before the modes return and the signal handlers go last. While
 * running, the wake descriptor makes the keyboard flush the display, whose hook leads to
 * onTerminalEvents().
 */
#include "console/terminal/TerminalSession.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/terminal/TerminfoKeys.h"

namespace vorlix {

namespace {

constexpr cc_t kQuitKey = 0x1c;  // Ctrl-backslash

// Compares the fields rawModes() edits, since tcsetattr reports success even when only some of the
// requested changes took effect; c_cflag is left out because raw mode keeps it as found.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VINTR] == b.c_cc[VINTR] && a.c_cc[VSUSP] == b.c_cc[VSUSP] &&
         a.c_cc[VQUIT] == b.c_cc[VQUIT];
}

int setModes(int fd, const termios& modes) {
  int rc;
  do {
    // TCSADRAIN lets output already written, such as the display's closing bytes, go out before
    // the modes change; a signal can interrupt that wait, hence the retry.
    rc = ::tcsetattr(fd, TCSADRAIN, &modes);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

termios TerminalSession::rawModes(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP |
                                        INPCK | PARMRK | BRKINT | IGNBRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | IEXTEN);
  // Signals stay on for the quit key alone: Ctrl-C and Ctrl-Z become ordinary keys.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = kQuitKey;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::optional<TerminalSize> TerminalSession::sizeOf(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

TerminalSession::TerminalSession(int inputFd, int outputFd, int stopFd)
    : inputFd_(inputFd), outputFd_(outputFd), stopFd_(stopFd) {
  if (!::isatty(inputFd) || !::isatty(outputFd)) {
    throw TerminalUnusable("vorlix: standard input and standard output must be a terminal");
  }
  std::optional<TerminalSize> size = sizeOf(outputFd);
  if (!size || size->columns < kMinColumns || size->rows < kMinRows) {
    std::string has = size ? " (this one has " + std::to_string(size->columns) + " columns and " +
                                 std::to_string(size->rows) + " rows)"
                           : "";
    throw TerminalUnusable("vorlix: the terminal must have at least 80 columns and 24 rows" + has);
  }
  if (::tcgetattr(inputFd, &found_) != 0) {
    throw TerminalUnusable("vorlix: the terminal's modes cannot be read");
  }
  try {
    setUp();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the steps already
    // taken are undone here.
    restore();
    throw;
  }
}

TerminalSession::~TerminalSession() {
  restore();
}

void TerminalSession::setUp() {
  signals_ = std::make_unique<TerminalSignals>(inputFd_, outputFd_, found_);
  undo_.push_back([this] { signals_.reset(); });

  raw_ = rawModes(found_);
  termios readBack{};
  if (setModes(inputFd_, raw_) != 0 || ::tcgetattr(inputFd_, &readBack) != 0 ||
      !sameModes(readBack, raw_)) {
    // No undo step exists for the modes yet, and part of them may have been applied, so they are
    // put back here.
    setModes(inputFd_, found_);
    throw TerminalUnusable("vorlix: the terminal's modes cannot be set for single keys");
  }
  undo_.push_back([this] { setModes(inputFd_, found_); });

  KeyTable table;
  addTerminfoKeys(table, outputFd_);
  keyboard_ = std::make_unique<TerminalKeyboard>(inputFd_, stopFd_, std::move(table));
  // Asked only in raw mode: with line editing and echo on, the reply could appear on the screen
  // and be held back until a newline.
  std::optional<Position> report = keyboard_->askCursor(outputFd_, kCursorReplyMs);

  std::optional<TerminalSize> size = sizeOf(outputFd_);
  TerminalStart start =
      TerminalStart::from(size.value_or(TerminalSize{kMinRows, kMinColumns}), report);
  TerminalSignals& signals = *signals_;
  display_ = std::make_unique<TerminalDisplay>(
      outputFd_, start,
      TerminalDisplay::Hooks{[this] { onTerminalEvents(); },
                             [&signals](std::string_view bytes) { signals.setExitBytes(bytes); },
                             // What the system does when a terminal hangs up, for a terminal
                             // that went away without saying so.
                             [] { ::kill(::getpid(), SIGHUP); }});
  undo_.push_back([this] { display_->finish(); });
  keyboard_->watch(signals.wakeDescriptor(), [this] { display_->flush(); });
}

TerminalSize TerminalSession::currentSize() const {
  return sizeOf(outputFd_).value_or(TerminalSize{kMinRows, kMinColumns});
}

void TerminalSession::onTerminalEvents() {
  // Once restore() has reset signals_, a late call has no events to take.
  if (!signals_) return;
  TerminalSignals::Events events = signals_->takeEvents();
  if (events.suspend) {
    display_->finish();
    setModes(inputFd_, found_);
    signals_->stopProcess();
    // The resume's own signal, and a resize meanwhile, are answered by the repaint below.
    signals_->takeEvents();
    // Forces the repaint even when the stop was refused and no SIGCONT came, because the display
    // is finished and the found modes are back.
    events.continued = true;
  }
  if (events.continued) {
    // Whatever ran meanwhile may have changed the modes and written anywhere on the screen.
    setModes(inputFd_, raw_);
    display_->repaintAll(currentSize());
  } else if (events.resized) {
    display_->resize(currentSize());
  }
}

void TerminalSession::restore() {
  while (!undo_.empty()) {
    // Each step leaves the list before it runs, so a second call, such as the destructor's after
    // an explicit restore(), does nothing and a step that throws is not repeated.
    std::function<void()> step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
}

}  // namespace vorlix
