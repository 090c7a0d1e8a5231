#pragma once
// The signal side of the terminal: a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first
// writes the bytes that leave the terminal right and puts the saved terminal modes back, with
// async-signal-safe calls only, then dies of the same signal; a resize (SIGWINCH), a request to
// suspend (SIGTSTP) and a resume (SIGCONT) each raise a flag and make a descriptor readable,
// for the program's loop to act on: the suspend itself (stopProcess) is the loop's work, once
// it has put the terminal back.
// A signal handler can reach nothing but process-wide state, so at most one instance may exist
// at a time (a second one throws std::logic_error). The destructor puts the old handlers back.
// Construction fails with Failure 7 at TerminalSignalsEvent when the system refuses the wake-up
// descriptor; nothing is installed then.
#include <termios.h>

#include <string_view>

namespace vorlix {

class TerminalSignals {
 public:
  static constexpr std::size_t kMaxExitBytes = 120;

  TerminalSignals(int inputFd, int outputFd, const termios& savedModes);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // What a crash writes to the terminal (cut at kMaxExitBytes).
  void setExitBytes(std::string_view bytes);
  // What happened since the last takeEvents().
  struct Events {
    bool resized = false;
    bool suspend = false;
    bool continued = false;
  };
  // Readable after an event; takeEvents() makes it unreadable again.
  int wakeDescriptor() const;
  Events takeEvents();
  // Stops the process the way an unhandled SIGTSTP does; returns once it is continued (at
  // once when the system refuses to stop it, as for an orphaned process group).
  void stopProcess();
};

}  // namespace vorlix
