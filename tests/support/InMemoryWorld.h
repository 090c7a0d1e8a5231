#pragma once
// Test support: the program's parts in memory. The console on a fake display and keyboard, a
// fake port driver, files in a fake file system (relative names live in /work), and a waiter
// that plays a script: every time the program would sleep for "a byte or a key", the next step
// runs (bytes arriving, a key typed). A link's waits run on virtual time. The transfer and
// program-cycle tests build on it.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "diskfiles/FakeFileSystem.h"
#include "serial/FakePortDriver.h"
#include "serial/LinkedVirtualClock.h"
#include "serial/VirtualLinkClock.h"
#include "transfers/TransferContext.h"

namespace vorlix::testsupport {

class ScriptedWaiter : public ReadyWaiter {
 public:
  void waitForEither(Readiness& a, Readiness& b) override {
    ++waits;
    if (a.isReady() || b.isReady()) return;
    if (steps.empty()) throw std::runtime_error("the program waits with nothing left to happen");
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }
  // A step runs as a wait's event; with none left the time runs out.
  bool waitForEitherFor(Readiness& a, Readiness& b, std::chrono::milliseconds limit) override {
    ++waits;
    timedWaits.push_back(limit);
    if (a.isReady() || b.isReady()) return true;
    if (steps.empty()) return false;
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
    return true;
  }
  std::deque<std::function<void()>> steps;
  std::vector<std::chrono::milliseconds> timedWaits;
  int waits = 0;
};

// One complete set of parts; a table test builds a fresh one per case.
struct InMemoryWorld {
  // The first row whose text starts with `prefix`, without its trailing blanks; "" for none.
  std::string rowStartingWith(const std::string& prefix) const {
    for (int row = 1; row <= 25; ++row) {
      std::string text = display.rowText(row);
      if (text.rfind(prefix, 0) != 0) continue;
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
    return "";
  }
  // `action` runs once, the first time the program waits for a key with `text` on the screen.
  void whenScreenShows(const std::string& text, std::function<void()> action) {
    keyboard.beforeWait = [this, text, action = std::move(action), done = false]() mutable {
      if (done) return;
      for (int row = 1; row <= 25; ++row) {
        if (display.rowText(row).find(text) == std::string::npos) continue;
        done = true;
        action();
        return;
      }
    };
  }
  // Each step runs at one wait for a byte or a key.
  void atWaits(const std::vector<std::function<void()>>& steps) {
    for (const auto& step : steps) waiter.steps.push_back(step);
  }

  FakeDisplay display;
  FakeKeyboard keyboard;
  Console console{display, keyboard};
  FakePortDriver driver;
  FakeFileSystem fs;
  ChannelList channels;  // after the driver and files it closes
  DiskFiles files{channels, fs};
  DirectorySearch search{fs};
  ScriptedWaiter waiter;
  // The link's waits run on it; a test schedules the laptop's bytes and keys there.
  VirtualLinkClock clock;
  Services services{console,
                    channels,
                    files,
                    search,
                    waiter,
                    [this](SerialLink& link) {
                      return std::make_unique<LinkedVirtualClock>(clock, link); }};
};

}  // namespace vorlix::testsupport
