#pragma once
// The Keyboard on a terminal's input descriptor (in raw mode): bytes are read as they come,
// decoded into keys and queued in the order typed. waitKey() sleeps until a key, and throws
// StopRequested when the stop descriptor turns readable or the terminal's input has ended
// (hung up). The readiness wakes on the input descriptor and on the watched descriptor (one
// epoll descriptor over both), and, while an Esc may still begin a sequence, asks to be looked
// at again when that wait is over.
// askCursor() asks the terminal where its cursor is; keys typed meanwhile stay queued.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "console/Display.h"
#include "console/Keyboard.h"
#include "console/terminal/KeyDecoder.h"
#include "console/terminal/KeyTable.h"

namespace vorlix {

class TerminalKeyboard : public Keyboard {
 public:
  // `stopFd` -1: nothing stops a wait.
  TerminalKeyboard(int inputFd, int stopFd, KeyTable table = KeyTable());
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  std::optional<Key> pollKey() override;
  Key waitKey() override;
  Readiness& readiness() override { return readiness_; }

  // Sends ESC [ 6 n and ESC [ c to `outputFd` and reads the replies: the reported position, or
  // nothing when the terminal answers only the second or says nothing within `timeoutMs`.
  std::optional<Position> askCursor(int outputFd, int timeoutMs);
  // While waitKey() sleeps, and when the readiness is asked, `descriptor` turning readable runs
  // `wake`, which must make it unreadable again (the terminal's signals).
  void watch(int descriptor, std::function<void()> wake);

 private:
  class KeyReadiness : public Readiness {
   public:
    explicit KeyReadiness(TerminalKeyboard& keyboard) : keyboard_(keyboard) {}
    bool isReady() override;
    int wakeDescriptor() const override;
    int maxSleepMs() override;

   private:
    TerminalKeyboard& keyboard_;
  };

  using Clock = std::chrono::steady_clock;

  void readAvailable();
  int msSinceLastByte() const;
  void giveUpUnfinished();
  void runWakeIfDue();

  int inputFd_;
  int stopFd_;
  int watchFd_ = -1;
  int epollFd_ = -1;  // input and watched descriptor together, for the readiness
  std::function<void()> wake_;
  std::deque<Key> queue_;
  std::optional<Position> report_;
  bool attributesSeen_ = false;
  KeyDecoder decoder_;
  Clock::time_point lastByte_ = Clock::now();
  bool ended_ = false;
  KeyReadiness readiness_{*this};
};

}  // namespace vorlix
