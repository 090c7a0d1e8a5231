#pragma once
// The program's terminal from start to end. The constructor checks that input and output are
// terminals of at least 80 columns and 24 rows (TerminalUnusable, with the message to show,
// before anything is touched), puts the input in raw mode for single keys (no echo, no line
// editing, no output processing, Ctrl-S/Ctrl-Q and Ctrl-C/Ctrl-Z read as keys, Ctrl-\ still
// raises SIGQUIT), installs the crash, resize and job-control handlers and asks where the
// cursor is. restore() (also run by the destructor) leaves the last screen in place with the
// cursor at the console's cursor (on the next row when it is not at column 1), visible, the
// scroll region reset and the terminal modes as found; every setup step that succeeded is
// undone, in reverse order.
// Between keys and at every flush it acts on the terminal's signals: a resize repaints from the
// model; a suspend (SIGTSTP; Ctrl-Z stays a key) leaves the terminal as restore() does and
// stops the process; the resume (SIGCONT) takes the keys' modes again and repaints the whole
// screen from the model. Output that cannot be written any more (the terminal gone) is taken
// for a hang-up: the process is sent SIGHUP.
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/terminal/TerminalDisplay.h"
#include "console/terminal/TerminalKeyboard.h"
#include "console/terminal/TerminalSignals.h"

namespace vorlix {

class TerminalUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TerminalSession {
 public:
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 24;
  static constexpr int kCursorReplyMs = 300;

  // `stopFd`: a descriptor that turns readable when the program must end (-1: none).
  TerminalSession(int inputFd, int outputFd, int stopFd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  TerminalDisplay& display() { return *display_; }
  TerminalKeyboard& keyboard() { return *keyboard_; }
  void restore();

  // The modes used for keys, made from the modes found.
  static termios rawModes(const termios& found);
  // The terminal's size; nothing when the output is no terminal.
  static std::optional<TerminalSize> sizeOf(int fd);

 private:
  void setUp();
  void onTerminalEvents();
  TerminalSize currentSize() const;

  int inputFd_;
  int outputFd_;
  int stopFd_;
  termios found_{};
  termios raw_{};
  std::vector<std::function<void()>> undo_;
  std::unique_ptr<TerminalSignals> signals_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
  std::unique_ptr<TerminalDisplay> display_;
};

}  // namespace vorlix
