#pragma once
// An in-memory Keyboard for tests: a queue of keys pushed by the test, read in order.
// waitKey on an empty queue throws std::runtime_error("no more keys"), so a test that reads
// more keys than it typed fails instead of hanging. readiness() is ready while keys are
// queued and has no wake descriptor (-1). `beforeWait`, when set, runs at the start of every
// waitKey, so a test can look at the screen at the moment the program waits for a key.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/Keyboard.h"

namespace vorlix::testsupport {

// Keys without a character byte, by their PC scan codes.
namespace testKeys {
inline constexpr Key kEnter{13, 28};
inline constexpr Key kEscape{27, 1};
inline constexpr Key kBackspace{8, 14};
inline constexpr Key kLeft{0, 75};
inline constexpr Key kRight{0, 77};
inline constexpr Key kUp{0, 72};
inline constexpr Key kDown{0, 80};
inline constexpr Key kF1{0, 59};
}  // namespace testKeys

class FakeKeyboard : public Keyboard {
 public:
  FakeKeyboard() = default;
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;

  void push(Key key) { keys_.push_back(key); }
  // One key per byte, scan code 0.
  void type(const std::string& text) {
    for (char c : text) keys_.push_back(Key{static_cast<std::uint8_t>(c), 0});
  }
  std::size_t queued() const { return keys_.size(); }

  // --- Keyboard ---
  std::optional<Key> pollKey() override {
    ++polls;
    if (keys_.empty()) return std::nullopt;
    return pop();
  }
  Key waitKey() override {
    ++waits;
    if (beforeWait) beforeWait();
    if (keys_.empty()) throw std::runtime_error("no more keys");
    return pop();
  }
  Readiness& readiness() override { return readiness_; }

  int polls = 0;
  int waits = 0;
  int clearWakes = 0;
  int maxSleep = -1;  // what readiness().maxSleepMs() answers
  std::function<void()> beforeWait;

 private:
  class QueueReadiness : public Readiness {
   public:
    explicit QueueReadiness(FakeKeyboard& keyboard) : keyboard_(keyboard) {}
    bool isReady() override { return !keyboard_.keys_.empty(); }
    int wakeDescriptor() const override { return -1; }
    void clearWake() override { ++keyboard_.clearWakes; }
    int maxSleepMs() override { return keyboard_.maxSleep; }

   private:
    FakeKeyboard& keyboard_;
  };

  Key pop() {
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  std::deque<Key> keys_;
  QueueReadiness readiness_{*this};
};

}  // namespace vorlix::testsupport
