#pragma once
// A transfer on in-memory parts: the console on a fake display and keyboard, the link open as
// channel 1 on a fake driver, files in a fake file system (relative names live in /work), and a
// waiter that plays a script: every time the program would sleep for "a byte or a key", the
// next step runs (bytes arriving, a key typed). A send's waits run on virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "diskfiles/FakeFileSystem.h"
#include "serial/FakePortDriver.h"
#include "serial/LinkedVirtualClock.h"
#include "serial/SerialLink.h"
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
struct TransferWorld {
  TransferWorld() { SerialLink::open(channels, driver, "com1:19200,n,8,1,ds,rs,cs,cd", 1, 1024); }
  TransferContext context() {
    return TransferContext{
        {console, channels, files, search, waiter,
         [this](SerialLink& link) { return std::make_unique<LinkedVirtualClock>(clock, link); }},
        state,
        laptopParams};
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
  TransferState state;
  Text laptopParams = "COM:98N1E";
};

class TransferTest : public ::testing::Test, public TransferWorld {
 protected:
  void typeLine(const std::string& text) {
    keyboard.type(text);
    keyboard.push(testKeys::kEnter);
  }
  std::string sent() const { return driver.sent(1); }
};

}  // namespace vorlix::testsupport
