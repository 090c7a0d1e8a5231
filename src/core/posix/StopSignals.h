#pragma once
// Turns SIGHUP, SIGTERM and SIGQUIT (the terminal's quit key, Ctrl-\) into a clean stop: a
// thread of its own waits for them, then makes the stop descriptor readable (every wait of
// the program polls it) and asks every open channel to abandon its waits. No work is done in a
// signal handler.
#include <atomic>
#include <thread>

#include "core/ChannelList.h"

namespace vorlix {

class StopSignals {
 public:
  // Blocks the three signals in the calling thread (and so in every thread started later):
  // construct it first thing in main.
  explicit StopSignals(ChannelList& channels);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int stopDescriptor() const { return pipe_[0]; }
  bool stopRequested() const { return requested_.load(); }
  int signalNumber() const { return signal_.load(); }

 private:
  void watch();

  ChannelList& channels_;
  int pipe_[2] = {-1, -1};
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace vorlix
