#pragma once
// Turns every signal whose default action would end the program (SIGHUP, SIGINT, SIGQUIT, the
// terminal's quit key Ctrl-\, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE and the rest, the
// real-time signals included) into a clean stop: a thread of its own reads them from a
// signalfd, then makes the stop descriptor readable (every wait of the program polls it) and
// asks every open channel to abandon its waits. No work is done in a signal handler. The
// thread is woken for shutdown through an eventfd that only this object writes, so no signal
// anyone can send ends the watching. Crash signals and the job-control signals are left to
// the terminal (TerminalSignals).
// Construction fails with Failure 7 at StopSignalsEvent when the system refuses one of its
// descriptors; nothing is left open or blocked then.
#include <atomic>
#include <thread>

#include "core/ChannelList.h"
#include "core/posix/EventFd.h"

namespace vorlix {

class StopSignals {
 public:
  // Blocks the signals in the calling thread (and so in every thread started later):
  // construct it first thing in main.
  explicit StopSignals(ChannelList& channels);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int stopDescriptor() const { return stop_.fd(); }
  bool stopRequested() const { return requested_.load(); }
  int signalNumber() const { return signal_.load(); }

 private:
  void watch();
  void requestStop(int signalNumber);

  ChannelList& channels_;
  EventFd stop_{CallSite::StopSignalsEvent};
  EventFd shutdown_{CallSite::StopSignalsEvent};
  int signalFd_ = -1;
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace vorlix
