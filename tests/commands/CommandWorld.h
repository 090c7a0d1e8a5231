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
#include "serial/LinkedVirtualClock.h"
#include "serial/SerialLink.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport {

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
  std::int64_t stored() const override { return static_cast<std::int64_t>(bytes.size()); }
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
        [this](SerialLink& link) { return std::make_unique<LinkedVirtualClock>(clock, link); },
        "COM1: /dev/ttyUSB0"};
  }
  // The laptop's bytes reach the port at `at`.
  void laptopSends(LinkClock::Nanos at, const std::string& bytes) {
    clock.at(at, [this, bytes] { driver.receive(1, bytes); });
  }
  void stopAt(LinkClock::Nanos at) {
    clock.at(at, [this] { channels.requestStop(); });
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
  VirtualLinkClock clock;
};

}  // namespace vorlix::testsupport
