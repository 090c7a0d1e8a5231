// What the driver does on the emulated PC: shared interrupt lines, the saved vectors, line
// errors, the drain, the handshake time-out, the arrival descriptor and abandoned waits.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <future>
#include <thread>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "serial/pc/PcTestKit.h"
#include "serial/pc/driver/PcPortDriverTestPeer.h"

namespace vorlix::testsupport {
namespace {

using Texts = std::vector<std::string>;

const InterruptVector kSentinel{0x12345678, {}};

bool waitUntilEmpty(const InMemoryLine& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (line.waitingForUart() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

struct SharedLine {
  int lower;
  int upper;
  int vector;
  std::uint8_t maskBit;
};

class SharedInterruptLine : public ::testing::TestWithParam<SharedLine> {
 protected:
  PcRig rig;
};

TEST_P(SharedInterruptLine, SecondPortSharesTheHandlerAndTheLastCloseRestoresTheVector) {
  const SharedLine line = GetParam();
  const auto lower = static_cast<std::size_t>(line.lower - 1);
  const auto upper = static_cast<std::size_t>(line.upper - 1);
  rig.pc->writeVector(line.vector, kSentinel);
  const std::uint8_t maskBefore = rig.pc->interruptMask();
  ASSERT_NE(maskBefore & line.maskBit, 0);

  rig.driver->start(line.lower, programSettings(line.lower), rig.sinks[lower]);
  const InterruptVector handler = rig.pc->readVector(line.vector);
  EXPECT_FALSE(sameVector(handler, kSentinel));

  rig.hardware->clear();
  rig.driver->start(line.upper, programSettings(line.upper), rig.sinks[upper]);
  for (const std::string& text : rig.hardware->texts()) {
    EXPECT_EQ(text.find("vector"), std::string::npos) << text;  // installed once only
  }
  EXPECT_EQ(PcPortDriverTestPeer::interruptLine(*rig.driver, line.lower).useCount, 2);

  rig.far[lower].send("low");
  rig.far[upper].send("up");
  ASSERT_TRUE(rig.sinks[lower].waitFor(3));
  ASSERT_TRUE(rig.sinks[upper].waitFor(2));
  rig.pc->settle();
  EXPECT_EQ(rig.sinks[lower].received(), plain("low"));
  EXPECT_EQ(rig.sinks[upper].received(), plain("up"));

  rig.driver->stop(line.lower, false);
  EXPECT_TRUE(sameVector(rig.pc->readVector(line.vector), handler));
  EXPECT_EQ(rig.pc->interruptMask() & line.maskBit, 0);
  rig.far[upper].send("more");
  ASSERT_TRUE(rig.sinks[upper].waitFor(6));
  rig.far[lower].send("lost");  // the closed port's OUT2 is low: nothing reaches its sink
  rig.pc->settle();
  EXPECT_EQ(rig.sinks[upper].received(), plain("upmore"));
  EXPECT_EQ(rig.sinks[lower].received(), plain("low"));

  rig.driver->stop(line.upper, false);
  EXPECT_TRUE(sameVector(rig.pc->readVector(line.vector), kSentinel));
  EXPECT_EQ(rig.pc->interruptMask(), maskBefore);
  EXPECT_EQ(PcPortDriverTestPeer::interruptLine(*rig.driver, line.lower).useCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, SharedInterruptLine,
                         ::testing::Values(SharedLine{1, 3, 0x0C, 0x10},
                                           SharedLine{2, 4, 0x0B, 0x08}));

TEST(PcPortDriver, PortsOnDifferentLinesKeepTheirOwnVectors) {
  PcRig rig;
  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  rig.driver->start(2, programSettings(2), rig.sinks[1]);
  EXPECT_EQ(rig.pc->interruptMask(), 0xB8 & ~0x18);
  rig.driver->stop(1, false);
  EXPECT_EQ(rig.pc->readVector(0x0C).address, EmulatedPc::kBiosVector);
  EXPECT_NE(rig.pc->readVector(0x0B).address, EmulatedPc::kBiosVector);
  rig.far[1].send("2");
  ASSERT_TRUE(rig.sinks[1].waitFor(1));
  rig.driver->stop(2, false);
  EXPECT_EQ(rig.pc->readVector(0x0B).address, EmulatedPc::kBiosVector);
  EXPECT_EQ(rig.pc->interruptMask(), 0xB8);
}

struct LineErrorCase {
  const char* name;
  std::vector<LineSymbol> arriving;
  bool parityErrors;
  Received handed;  // what reaches the link
};

class LineErrors : public ::testing::TestWithParam<LineErrorCase> {};

TEST_P(LineErrors, DroppedCharactersTakeDamagedFollowersWithThem) {
  const LineErrorCase& c = GetParam();
  PcRig rig;
  LinkSettings settings = programSettings(1);
  settings.parityErrors = c.parityErrors;
  rig.driver->start(1, settings, rig.sinks[0]);
  rig.far[0].send(c.arriving);
  rig.pc->settle();
  EXPECT_EQ(rig.sinks[0].received(), c.handed);
  EXPECT_EQ(rig.far[0].waitingForUart(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineErrors,
    ::testing::Values(
        LineErrorCase{"FramingThenClean",
                      {{'x', lineErrors::kFraming}, {'A', 0}},
                      false,
                      {{'x', lineErrors::kFraming}, {'A', 0}}},
        LineErrorCase{"FramingThenBreakThenClean",
                      {{'x', lineErrors::kFraming}, {0, lineErrors::kBreak}, {'A', 0}},
                      false,
                      {{'x', lineErrors::kFraming}, {'A', 0}}},
        LineErrorCase{"OverrunThenParity",
                      {{'o', lineErrors::kOverrun}, {'p', lineErrors::kParity}, {'B', 0}},
                      false,
                      {{'o', lineErrors::kOverrun}, {'B', 0}}},
        LineErrorCase{"ParityKeptThenFraming",
                      {{'p', lineErrors::kParity}, {'f', lineErrors::kFraming}, {'C', 0}},
                      false,
                      {{'p', lineErrors::kParity}, {'f', lineErrors::kFraming}, {'C', 0}}},
        LineErrorCase{"ParityReportedThenParity",
                      {{'p', lineErrors::kParity}, {'q', lineErrors::kParity}, {'D', 0}},
                      true,
                      {{'p', lineErrors::kParity}, {'D', 0}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DropsForLineError, ParityCountsOnlyWhenReported) {
  struct Case {
    std::uint8_t errors;
    bool parityErrors;
    bool drops;
  };
  const Case cases[] = {
      {0, false, false},
      {0, true, false},
      {lineErrors::kOverrun, false, true},
      {lineErrors::kFraming, false, true},
      {lineErrors::kBreak, false, true},
      {lineErrors::kParity, false, false},
      {lineErrors::kParity, true, true},
      {lineErrors::kParity | lineErrors::kFraming, false, false},  // parity kept, whatever else
      {lineErrors::kParity | lineErrors::kFraming, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dropsForLineError(c.errors, c.parityErrors), c.drops)
        << int(c.errors) << " " << c.parityErrors;
  }
}

TEST(PcPortDriver, DrainThrowsAwayWhatWaitedBeforeTheOpen) {
  PcRig rig;
  rig.far[0].send("stale bytes");
  rig.pc->settle();
  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  rig.pc->settle();
  EXPECT_TRUE(rig.sinks[0].received().empty());
  EXPECT_EQ(rig.far[0].waitingForUart(), 0u);
  rig.far[0].send("new");
  ASSERT_TRUE(rig.sinks[0].waitFor(3));
  EXPECT_EQ(rig.sinks[0].received(), plain("new"));
}

TEST(PcPortDriver, DrainAtLineTimeClearsTheCharacterAndItsOverrun) {
  MachineOptions options;
  options.timing = {true, true};
  options.manualClock = true;
  PcRig rig(options);
  rig.pc->outByte(0x3FB, 0x80);  // the BIOS left 9600 8N1
  rig.pc->outByte(0x3F8, 12);
  rig.pc->outByte(0x3F9, 0);
  rig.pc->outByte(0x3FB, 0x03);
  const long long frame = rig.pc->characterTime(1);
  rig.far[0].send("abc");
  rig.pc->advanceTime(4 * frame);  // 'c' waits in the UART, 'a' and 'b' were overrun
  rig.far[0].send("xyz");
  rig.pc->advanceTime(frame / 2);  // 'x' is on its way

  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  std::vector<unsigned> drainStatus;
  for (const Access& access : rig.hardware->accesses()) {
    if (access.text == "in 3FD") drainStatus.push_back(access.value);
  }
  ASSERT_EQ(drainStatus.size(), 2u);
  EXPECT_EQ(drainStatus[0] & 0x1F, lineErrors::kOverrun);
  EXPECT_EQ(drainStatus[1] & 0x1F, 0u);

  rig.pc->advanceTime(10 * frame);
  EXPECT_EQ(rig.sinks[0].received(), plain("xyz"));
}

TEST(PcPortDriver, InterruptsKeptOffTooLongCostAnOverrun) {
  MachineOptions options;
  options.timing = {true, true};
  options.manualClock = true;
  PcRig rig(options);
  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  const long long frame = rig.pc->characterTime(1);
  rig.far[0].send("12345");
  rig.pc->advanceTime(2 * frame);
  EXPECT_EQ(rig.sinks[0].received(), plain("12"));
  rig.pc->disableInterrupts();
  rig.pc->advanceTime(2 * frame);  // '3' and '4' come in: '3' is lost
  rig.pc->enableInterrupts();
  rig.pc->advanceTime(2 * frame);
  EXPECT_EQ(rig.sinks[0].received(),
            (Received{{'1', 0}, {'2', 0}, {'4', lineErrors::kOverrun}, {'5', 0}}));
}

TEST(PcPortDriver, AHigherHandlerTakingLongCostsTheLowerLineAnOverrun) {
  MachineOptions options;
  options.timing = {true, true};
  PcRig rig(options);
  rig.driver->start(1, programSettings(1, 19200), rig.sinks[0]);
  // COM2 on IRQ3, above COM1's IRQ4, with a handler that takes 20 ms.
  rig.pc->writeVector(0x0B,
                      InterruptVector{0x20000000, [&] {
                                        rig.pc->inByte(0x2F8);
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                        rig.pc->outByte(0x20, 0x20);
                                      }});
  rig.pc->outByte(0x2FB, 0x80);
  rig.pc->outByte(0x2F8, 6);
  rig.pc->outByte(0x2F9, 0);
  rig.pc->outByte(0x2FB, 0x03);
  rig.pc->outByte(0x2FC, 0x08);
  rig.pc->outByte(0x2F9, 0x01);
  rig.pc->outByte(0x21, static_cast<std::uint8_t>(rig.pc->inByte(0x21) & ~0x08));
  rig.far[0].send(std::string(200, 'm'));  // about 100 ms at 19200 bit/s
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  rig.far[1].send("!");
  ASSERT_TRUE(waitUntilEmpty(rig.far[0]));
  rig.pc->advanceTime(5'000'000);
  const Received received = rig.sinks[0].received();
  EXPECT_LT(received.size(), 200u);
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const auto& entry) {
    return (entry.second & lineErrors::kOverrun) != 0;
  }));
}

TEST(PcPortDriver, MissingRequiredLineGives21ModemStatusReadsOneTickApartThenError24) {
  MachineOptions options;
  options.manualClock = true;
  PcRig rig(options);
  rig.pc->writeVector(0x0C, kSentinel);
  rig.pc->advanceTime(20'000'000);  // 20 ms into a tick
  LinkSettings settings = programSettings(1);
  settings.requiredLines = lines::kCts | lines::kDsr;
  settings.ctsTimeoutMs = 1000;
  settings.dsrTimeoutMs = 1000;
  settings.handshakeTimeoutMs = 1000;
  rig.far[0].setModemLines(lines::kCts);  // DSR missing

  const long long begin = rig.pc->now();
  EXPECT_EQ(failureOf([&] { rig.driver->start(1, settings, rig.sinks[0]); }), 24);
  const long long end = rig.pc->now();

  std::vector<long long> reads;
  for (const Access& access : rig.hardware->accesses()) {
    if (access.text == "in 3FE") reads.push_back(access.time);
  }
  ASSERT_EQ(reads.size(), 21u);
  const auto tick = static_cast<long long>(EmulatedPc::kTickNanos);
  EXPECT_LT(reads[1] - reads[0], tick);  // the first wait ends at the next tick
  EXPECT_GT(reads[1] - reads[0], tick / 2);
  for (std::size_t i = 2; i < reads.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(reads[i] - reads[i - 1]), EmulatedPc::kTickNanos, 2);
  }
  EXPECT_NEAR(static_cast<double>(end - begin), 21 * EmulatedPc::kTickNanos - 20e6, 1e3);

  EXPECT_TRUE(sameVector(rig.pc->readVector(0x0C), kSentinel));
  EXPECT_EQ(PcPortDriverTestPeer::interruptLine(*rig.driver, 1).useCount, 0);
  EXPECT_EQ(PcPortDriverTestPeer::record(*rig.driver, 1).base, 0);
  EXPECT_EQ(rig.pc->interruptMask(), 0xB8);
}

TEST(PcPortDriver, HandshakeReadsFollowTheTimeOut) {
  struct Case {
    std::uint16_t timeoutMs;
    std::uint8_t present;
    int reads;  // modem-status reads before the outcome
    int failure;
  };
  const Case cases[] = {
      {0, 0, 1, 24},  // one read at least
      {99, 0, 1, 24},
      {100, 0, 3, 24},  // 2, made odd
      {150, 0, 3, 24},
      {1000, lines::kCts | lines::kDsr, 1, 0},
      {1000, lines::kCts | lines::kDsr | lines::kDcd, 1, 0},
  };
  for (const Case& c : cases) {
    MachineOptions options;
    options.manualClock = true;
    PcRig rig(options);
    LinkSettings settings = programSettings(1);
    settings.requiredLines = lines::kCts | lines::kDsr;
    settings.handshakeTimeoutMs = c.timeoutMs;
    rig.far[0].setModemLines(c.present);
    EXPECT_EQ(failureOf([&] { rig.driver->start(1, settings, rig.sinks[0]); }), c.failure)
        << c.timeoutMs;
    const Texts texts = rig.hardware->texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "in 3FE"), c.reads) << c.timeoutMs;
    if (c.failure == 0) rig.driver->stop(1, false);
  }
}

TEST(PcPortDriver, SendWithARequiredLineGoneFailsWith24AndSendsNothing) {
  MachineOptions options;
  options.manualClock = true;
  PcRig rig(options);
  LinkSettings settings = programSettings(1);
  settings.requiredLines = lines::kCts;
  settings.handshakeTimeoutMs = 1000;
  rig.far[0].setModemLines(lines::kCts);
  rig.driver->start(1, settings, rig.sinks[0]);
  rig.driver->sendByte(1, 'a');
  rig.far[0].setModemLines(0);
  rig.hardware->clear();
  EXPECT_EQ(failureOf([&] { rig.driver->sendByte(1, 'b'); }), 24);
  const Texts texts = rig.hardware->texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "in 3FE"), 21);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "out 3F8 62"), 0);
  rig.pc->settle();
  EXPECT_EQ(rig.far[0].transmitted(), std::vector<std::uint8_t>{'a'});
}

TEST(PcPortDriver, SendWaitsForTheHoldingRegisterAtLineTime) {
  MachineOptions options;
  options.timing = {true, true};
  options.manualClock = true;
  PcRig rig(options);
  rig.driver->start(1, programSettings(1, 19200), rig.sinks[0]);
  const long long begin = rig.pc->now();
  for (char c : std::string("0123456789")) rig.driver->sendByte(1, static_cast<std::uint8_t>(c));
  rig.pc->waitForTransmitter(1);
  const long long frame = rig.pc->characterTime(1);
  EXPECT_EQ(frame, 520833);  // ten bits at 19200 bit/s
  EXPECT_EQ(rig.pc->now() - begin, 10 * frame);
  const auto sent = rig.far[0].transmitted();
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "0123456789");
}

TEST(PcPortDriver, ArrivalDescriptorTurnsReadableWhenBytesWereHandedOver) {
  PcRig rig;
  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  const int descriptor = rig.driver->arrivalDescriptor(1);
  ASSERT_GE(descriptor, 0);
  EXPECT_NE(descriptor, rig.driver->arrivalDescriptor(3));
  EXPECT_FALSE(readable(descriptor));
  rig.far[0].send("!");
  ASSERT_TRUE(rig.sinks[0].waitFor(1));
  rig.pc->settle();
  EXPECT_TRUE(readable(descriptor));
  EXPECT_FALSE(readable(rig.driver->arrivalDescriptor(3)));
  rig.driver->clearArrival(1);
  EXPECT_FALSE(readable(descriptor));
  EXPECT_EQ(rig.driver->arrivalDescriptor(5), -1);
}

TEST(PcPortDriver, AbortWaitsEndsASendHeldByTheLine) {
  PcRig rig;
  rig.driver->start(1, programSettings(1), rig.sinks[0]);
  rig.far[0].setAccepting(false);
  rig.driver->sendByte(1, '1');  // into the shift register, held there
  rig.driver->sendByte(1, '2');  // into the holding register
  auto third = std::async(std::launch::async, [&] { rig.driver->sendByte(1, '3'); });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  rig.driver->abortWaits();
  ASSERT_EQ(third.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_THROW(third.get(), StopRequested);

  rig.far[0].setAccepting(true);
  ASSERT_TRUE(rig.far[0].waitForTransmitted(2, std::chrono::seconds(5)));
  rig.pc->settle();
  EXPECT_EQ(rig.far[0].transmitted(), (std::vector<std::uint8_t>{'1', '2'}));
}

TEST(PcPortDriver, DestroyingTheDriverGivesItsVectorsBack) {
  PcRig rig;
  rig.pc->writeVector(0x0B, kSentinel);
  rig.driver->start(2, programSettings(2), rig.sinks[1]);
  rig.driver.reset();
  EXPECT_TRUE(sameVector(rig.pc->readVector(0x0B), kSentinel));
  EXPECT_EQ(rig.pc->interruptMask(), 0xB8);
}

TEST(PcPortDriver, SpeedTheDivisorCannotExpressIsRefusedBeforeAnyAccess) {
  PcRig rig;
  EXPECT_EQ(failureOf([&] { rig.driver->start(1, programSettings(1, 0), rig.sinks[0]); }), 64);
  EXPECT_EQ(failureOf([&] { rig.driver->start(1, programSettings(1, 230400), rig.sinks[0]); }), 64);
  EXPECT_TRUE(rig.hardware->hardwareTexts().empty());
}

}  // namespace
}  // namespace vorlix::testsupport
