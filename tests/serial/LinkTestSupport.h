#pragma once
// Test support for link tests: the failure number of a call, waiting on a condition with a
// deadline, and a read running in a thread of its own that a test can watch without hanging.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "serial/SerialLink.h"

namespace vorlix::testsupport {

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string everyByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// readBytes(n) in a thread of its own. Should the read still wait when the object goes, the
// link's waits are aborted so that the test ends instead of hanging.
class BackgroundRead {
 public:
  BackgroundRead(SerialLink& link, int n) : link_(link) {
    thread_ = std::thread([this, n] {
      Text got;
      int number = 0;
      bool stop = false;
      try {
        got = link_.readBytes(n);
      } catch (const Failure& failure) {
        number = failure.number();
      } catch (const StopRequested&) {
        stop = true;
      }
      std::lock_guard lock(mutex_);
      bytes_ = got;
      failure_ = number;
      stopped_ = stop;
      finished_ = true;
      changed_.notify_all();
    });
  }
  ~BackgroundRead() {
    if (!finishedWithin(std::chrono::milliseconds(0))) link_.abortWaits();
    thread_.join();
  }
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  bool finishedWithin(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return finished_; });
  }
  Text bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  int failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  SerialLink& link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  Text bytes_;
  int failure_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace vorlix::testsupport
