// The PC driver against a scripted machine that is no emulated PC: a few registers, a vector
// table, a tick. What the driver does must follow from PcHardware alone.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <vector>

#include "serial/LinkSettings.h"
#include "serial/pc/driver/PcPortDriver.h"

namespace vorlix {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kMaskPort = 0x21;

// COM1 only. Its receiver holds the bytes queued by the test; its transmitter is always empty.
class ScriptedMachine : public PcHardware {
 public:
  std::uint8_t inByte(std::uint16_t port) override {
    if (port == kMaskPort) return mask;
    if (port == kCom1 + 2) return received.empty() ? 0x01 : 0x04;  // interrupt pending?
    if (port == kCom1 + 5) return static_cast<std::uint8_t>(0x60 | (received.empty() ? 0 : 1));
    if (port == kCom1 && !received.empty()) {
      const std::uint8_t byte = received.front();
      received.pop_front();
      return byte;
    }
    return 0;
  }
  void outByte(std::uint16_t port, std::uint8_t value) override {
    if (port == kMaskPort) mask = value;
    written[port].push_back(value);
  }
  InterruptVector readVector(int number) override { return vectors.at(number); }
  void writeVector(int number, const InterruptVector& vector) override {
    vectors.at(number) = vector;
  }
  void disableInterrupts() override {}
  void enableInterrupts() override {}
  std::uint16_t biosWord(std::uint16_t offset) override {
    if (offset == 0) return kCom1;
    if (offset == 0x6C) return ++tick;  // every look sees the next tick
    return 0;
  }
  void idle() override {}
  void wakeIdle() override {}

  std::uint8_t mask = 0xFF;
  std::deque<std::uint8_t> received;
  std::map<std::uint16_t, std::vector<std::uint8_t>> written;
  std::array<InterruptVector, 256> vectors{};
  std::uint16_t tick = 0;
};

class CountingArrivals : public ArrivalNotifier {
 public:
  void notify(int portNumber) override { ++notices[static_cast<std::size_t>(portNumber)]; }
  int descriptor(int) const override { return -1; }
  void clear(int) override {}
  std::array<int, 5> notices{};
};

class KeptBytes : public ReceiveSink {
 public:
  void storeReceivedByte(std::uint8_t byte, std::uint8_t) override { bytes.push_back(byte); }
  void receptionEnded() override {}
  std::vector<std::uint8_t> bytes;
};

LinkSettings settings19200() {
  LinkSettings settings;
  settings.portNumber = 1;
  settings.speed = 19200;
  return settings;
}

TEST(PcPortDriverAlone, PortsComeFromTheBiosDataArea) {
  ScriptedMachine machine;
  CountingArrivals arrivals;
  PcPortDriver driver(machine, arrivals);
  EXPECT_TRUE(driver.hasPort(1));
  EXPECT_FALSE(driver.hasPort(2));
  EXPECT_FALSE(driver.hasPort(5));
}

TEST(PcPortDriverAlone, StartProgramsTheUartInstallsTheHandlerAndUnmasksIrq4) {
  ScriptedMachine machine;
  machine.vectors[0x0C].address = 0xF000'1234;
  CountingArrivals arrivals;
  PcPortDriver driver(machine, arrivals);
  KeptBytes sink;
  driver.start(1, settings19200(), sink);

  EXPECT_EQ(machine.written[kCom1], (std::vector<std::uint8_t>{6}));  // divisor low byte
  EXPECT_EQ(machine.written[kCom1 + 3], (std::vector<std::uint8_t>{0x80, 0x03}));  // DLAB, 8N1
  EXPECT_EQ(machine.vectors[0x0C].address, PcPortDriver::kHandlerSegment | 0x0C);
  EXPECT_EQ(machine.mask & 0x10, 0);

  driver.stop(1, false);
  EXPECT_EQ(machine.vectors[0x0C].address, 0xF000'1234u);
  EXPECT_EQ(machine.mask & 0x10, 0x10);
}

TEST(PcPortDriverAlone, TheHandlerHandsEveryWaitingByteOverAndGivesOneNotice) {
  ScriptedMachine machine;
  CountingArrivals arrivals;
  PcPortDriver driver(machine, arrivals);
  KeptBytes sink;
  driver.start(1, settings19200(), sink);
  machine.received = {'a', 0x13, 'z'};
  machine.vectors[0x0C].routine();
  EXPECT_EQ(sink.bytes, (std::vector<std::uint8_t>{'a', 0x13, 'z'}));
  EXPECT_EQ(arrivals.notices[1], 1);
  EXPECT_EQ(machine.written[0x20].back(), 0x20);  // end of interrupt
  driver.stop(1, false);
}

TEST(PcPortDriverAlone, SendWritesTheByteToTheTransmitter) {
  ScriptedMachine machine;
  CountingArrivals arrivals;
  PcPortDriver driver(machine, arrivals);
  KeptBytes sink;
  driver.start(1, settings19200(), sink);
  driver.sendByte(1, 'Q');
  EXPECT_EQ(machine.written[kCom1].back(), 'Q');
  driver.stop(1, false);
}

}  // namespace
}  // namespace vorlix
