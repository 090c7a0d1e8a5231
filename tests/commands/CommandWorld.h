#pragma once
// A command on in-memory parts: the fake port driver (COM1 plays the laptop), the fake file
// system (relative names live in /work), standard streams that keep what they are given, and
// the link's clock on virtual time, where a test schedules the laptop's bytes and a stop.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "commands/CommandServices.h"
#include "commands/CommandStreams.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "diskfiles/FakeFileSystem.h"
#include "serial/FakePortDriver.h"
#include "serial/VirtualSendClock.h"

namespace vorlix::testing {

using namespace std::chrono_literals;

// Standard input: `bytes` given out `piece` at a time.
class FakeInput : public ByteSource {
 public:
  std::optional<std::int64_t> length() override { return knownLength; }
  Text read(int most) override {
    const std::size_t n = std::min({bytes.size() - at, piece, static_cast<std::size_t>(most)});
    Text out = bytes.substr(at, n);
    at += n;
    return out;
  }
  std::string bytes;
  std::size_t piece = 100;
  std::size_t at = 0;
  std::optional<std::int64_t> knownLength;
};

// Standard output: keeps what it stores; a room that runs out fails with 61 after the bytes
// that fitted.
class FakeOutput : public ByteSink {
 public:
  void write(const Text& more) override {
    if (room && bytes.size() + more.size() > *room) {
      bytes += more.substr(0, *room - bytes.size());
      throw Failure(ErrorNumber::DiskFull);
    }
    bytes += more;
    ++writes;
  }
  std::string bytes;
  std::optional<std::size_t> room;
  int writes = 0;
};

class FakeStatus : public StatusOutput {
 public:
  bool isTerminal() const override { return terminal; }
  void write(const std::string& more) override { text += more; }
  bool terminal = false;
  std::string text;
};

// The world's virtual clock for one link; every wait ends with StopRequested once the test's
// stop has come, as the program's waits do after a signal.
class StoppableClock : public SendClock {
 public:
  StoppableClock(VirtualSendClock& clock, const bool& stopped) : clock_(clock), stopped_(stopped) {}
  Nanos now() override { return clock_.now(); }
  void sleepUntil(Nanos at) override {
    check();
    clock_.sleepUntil(at);
    check();
  }
  void awaitFarEnd(Nanos at) override {
    check();
    clock_.awaitFarEnd(at);
    check();
  }

 private:
  void check() {
    if (stopped_) throw StopRequested();
  }
  VirtualSendClock& clock_;
  const bool& stopped_;
};

struct CommandWorld {
  CommandServices services() {
    return CommandServices{
        channels,
        driver,
        fs,
        files,
        input,
        output,
        status,
        [this](SerialLink&) { return std::make_unique<StoppableClock>(clock, stopped); },
        "COM1: /dev/ttyUSB0"};
  }
  // The laptop's bytes reach the port at `at`.
  void laptopSends(SendClock::Nanos at, const std::string& bytes) {
    clock.at(at, [this, bytes] { driver.receive(1, bytes); });
  }
  void stopAt(SendClock::Nanos at) {
    clock.at(at, [this] {
      stopped = true;
      channels.requestStop();
    });
  }
  bool portStarted() const {
    for (const std::string& call : driver.calls()) {
      if (call.rfind("start", 0) == 0) return true;
    }
    return false;
  }

  FakePortDriver driver;
  FakeFileSystem fs;
  ChannelList channels;
  DiskFiles files{channels, fs};
  FakeInput input;
  FakeOutput output;
  FakeStatus status;
  VirtualSendClock clock;
  bool stopped = false;
};

}  // namespace vorlix::testing
