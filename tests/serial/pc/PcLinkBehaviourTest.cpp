// The link's far-end behaviour through the PC driver on the emulated PC: once with in-memory
// far ends (which can damage characters), once cabled to pseudo-terminals as the program runs.
#include <memory>
#include <thread>

#include "serial/LinkBehaviourTests.h"
#include "serial/PtyFarEnd.h"
#include "serial/pc/EmulatedPcDriver.h"
#include "serial/pc/cables/InMemoryLine.h"
#include "serial/pc/cables/TtyLine.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {
namespace {

class MemoryEnd : public FarEnd {
 public:
  explicit MemoryEnd(InMemoryLine& line) : line_(line) {}
  void send(const std::string& bytes) override { line_.send(bytes); }
  void sendWhileClosed(const std::string& bytes) override { line_.send(bytes); }
  void sendWithErrors(std::uint8_t byte, std::uint8_t errors) override { line_.send(byte, errors); }
  std::string collect(std::size_t count) override {
    line_.waitForTransmitted(taken_ + count, std::chrono::seconds(5));
    return take(count);
  }
  std::string collectRest() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return take(std::string::npos);
  }
  void goAway() override { line_.goAway(); }

 private:
  std::string take(std::size_t count) {
    const std::vector<std::uint8_t> all = line_.transmitted();
    const std::string got =
        std::string(all.begin(), all.end()).substr(std::min(taken_, all.size()), count);
    taken_ += got.size();
    return got;
  }
  InMemoryLine& line_;
  std::size_t taken_ = 0;
};

class MemoryPcBench : public LinkBench {
 public:
  MemoryPcBench() {
    EmulatedPcDriver::Cables cables;
    for (int i = 0; i < 2; ++i) {
      auto line = std::make_unique<InMemoryLine>();
      lines_[i] = line.get();
      cables[static_cast<std::size_t>(i)] = std::move(line);
    }
    driver_ = std::make_unique<EmulatedPcDriver>(std::move(cables), UartTiming{true, false});
    ends_[0] = std::make_unique<MemoryEnd>(*lines_[0]);
    ends_[1] = std::make_unique<MemoryEnd>(*lines_[1]);
  }
  PortDriver& driver() override { return *driver_; }
  FarEnd& farEnd(int port) override { return *ends_[port - 1]; }
  bool makesLineErrors() const override { return true; }

 private:
  std::unique_ptr<EmulatedPcDriver> driver_;
  InMemoryLine* lines_[2] = {};
  std::unique_ptr<MemoryEnd> ends_[2];
};

class PtyPcBench : public LinkBench {
 public:
  PtyPcBench()
      : driver_(std::array<std::string, 4>{ends_[0].pty.slavePath(), ends_[1].pty.slavePath(),
                                           "/nonexistent/vorlix-com3",
                                           "/nonexistent/vorlix-com4"}) {}
  PortDriver& driver() override { return driver_; }
  FarEnd& farEnd(int port) override { return ends_[port - 1]; }
  bool makesLineErrors() const override { return false; }

 private:
  PtyFarEnd ends_[2];
  EmulatedPcDriver driver_;
};

INSTANTIATE_TEST_SUITE_P(
    Pc, LinkBehaviour,
    ::testing::Values(BenchKind{"EmulatedPcMemory",
                                [] { return std::make_unique<MemoryPcBench>(); }},
                      BenchKind{"EmulatedPcPty", [] { return std::make_unique<PtyPcBench>(); }}),
    benchName);

}  // namespace
}  // namespace vorlix::testsupport
