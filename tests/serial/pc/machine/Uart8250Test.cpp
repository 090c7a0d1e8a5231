// The UART model on its own, driven with explicit times.
#include <gtest/gtest.h>

#include "serial/PortDriver.h"
#include "serial/pc/cables/InMemoryLine.h"
#include "serial/pc/machine/Uart8250.h"

namespace vorlix {
namespace {

constexpr int kData = Uart8250::kData;
constexpr int kIer = Uart8250::kInterruptEnable;
constexpr int kIir = Uart8250::kInterruptId;
constexpr int kLcr = Uart8250::kLineControl;
constexpr int kMcr = Uart8250::kModemControl;
constexpr int kLsr = Uart8250::kLineStatus;
constexpr int kMsr = Uart8250::kModemStatus;

class UartTest : public ::testing::Test {
 protected:
  explicit UartTest(UartTiming timing = {true, true}) : uart(line, timing) {}
  void program(std::uint16_t divisor, std::uint8_t lineControl) {
    uart.write(kLcr, 0x80, 0);
    uart.write(kData, static_cast<std::uint8_t>(divisor & 0xFF), 0);
    uart.write(kIer, static_cast<std::uint8_t>(divisor >> 8), 0);
    uart.write(kLcr, lineControl, 0);
  }
  InMemoryLine line;
  Uart8250 uart;
};

class UntimedUartTest : public UartTest {
 protected:
  UntimedUartTest() : UartTest(UartTiming{false, false}) {}
};

TEST_F(UartTest, DivisorLatchSharesTheFirstTwoRegistersWhileDlabIsSet) {
  uart.write(kIer, 0x05, 0);
  program(0x0417, 0x03);
  EXPECT_EQ(uart.read(kIer, 0), 0x05);
  uart.write(kLcr, 0x83, 0);
  EXPECT_EQ(uart.read(kData, 0), 0x17);
  EXPECT_EQ(uart.read(kIer, 0), 0x04);
  uart.write(kLcr, 0x03, 0);
  EXPECT_EQ(line.divisor(), 0x0417);
  EXPECT_EQ(line.lineControl(), 0x03);
  uart.write(Uart8250::kScratch, 0x5A, 0);
  EXPECT_EQ(uart.read(Uart8250::kScratch, 0), 0x5A);
}

TEST_F(UartTest, CharacterTimeCountsStartDataParityAndStopBits) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lineControl;
    long long nanos;
  };
  const Case cases[] = {
      {12, 0x03, 1'041'666},     // 9600 8N1: ten bits
      {6, 0x03, 520'833},        // 19200 8N1
      {1, 0x03, 86'805},         // 115200 8N1
      {12, 0x1E, 1'145'833},     // 7E2: eleven bits
      {12, 0x04, 781'250},       // 5N1.5: seven and a half bits
      {1047, 0x03, 90'885'416},  // 110 bit/s
  };
  for (const Case& c : cases) {
    program(c.divisor, c.lineControl);
    EXPECT_EQ(uart.characterTime(), c.nanos) << c.divisor << " " << int(c.lineControl);
  }
}

TEST_F(UartTest, TransmitterHandsEachCharacterToTheLineAfterItsFrame) {
  program(6, 0x03);
  const long long frame = uart.characterTime();
  EXPECT_EQ(uart.read(kLsr, 0) & 0x60, 0x60);
  uart.write(kData, 'a', 0);
  EXPECT_EQ(uart.read(kLsr, 0) & 0x60, 0x20);  // holding register free, shift register busy
  uart.write(kData, 'b', 0);
  EXPECT_EQ(uart.read(kLsr, 0) & 0x60, 0x00);
  EXPECT_EQ(uart.nextEvent(), frame);
  EXPECT_EQ(uart.read(kLsr, frame - 1) & 0x20, 0x00);
  EXPECT_TRUE(line.transmitted().empty());
  EXPECT_EQ(uart.read(kLsr, frame) & 0x60, 0x20);
  EXPECT_EQ(line.transmitted(), std::vector<std::uint8_t>{'a'});
  uart.advanceTo(2 * frame);
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x60, 0x60);
  EXPECT_EQ(line.transmitted(), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_FALSE(uart.nextEvent().has_value());
}

TEST_F(UartTest, AFarEndHoldingTheLineKeepsTheCharacterUntilItTakesIt) {
  program(6, 0x03);
  const long long frame = uart.characterTime();
  line.setAccepting(false);
  uart.write(kData, 'h', 0);
  uart.advanceTo(5 * frame);
  EXPECT_TRUE(uart.transmitterHeld());
  EXPECT_FALSE(uart.nextEvent().has_value());
  line.setAccepting(true);
  uart.lineChanged(6 * frame);
  EXPECT_TRUE(uart.transmitterEmpty());
  EXPECT_EQ(line.transmitted(), std::vector<std::uint8_t>{'h'});
}

TEST_F(UartTest, CharacterNotReadBeforeTheNextCompletesIsOverrun) {
  program(12, 0x03);
  const long long frame = uart.characterTime();
  line.send("12");
  uart.lineChanged(0);
  EXPECT_EQ(uart.read(kLsr, frame - 1) & 0x01, 0x00);
  EXPECT_EQ(uart.read(kLsr, frame) & 0x03, 0x01);
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x03, 0x03);  // '1' was never read
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x03, 0x01);  // the overrun is reported once
  EXPECT_EQ(uart.read(kData, 2 * frame), '2');
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x01, 0x00);
}

TEST_F(UartTest, ReadInTimeThereIsNoOverrunAndCharactersFollowBackToBack) {
  program(6, 0x03);
  const long long frame = uart.characterTime();
  line.send("abcd");
  uart.lineChanged(0);
  std::string got;
  for (long long k = 1; k <= 4; ++k) {
    const std::uint8_t status = uart.read(kLsr, k * frame);
    EXPECT_EQ(status & 0x1F, 0x01) << k;
    got += static_cast<char>(uart.read(kData, k * frame));
  }
  EXPECT_EQ(got, "abcd");
}

TEST_F(UartTest, LineErrorsComeWithTheirCharacterAndClearWhenRead) {
  program(12, 0x03);
  const long long frame = uart.characterTime();
  long long now = 0;
  for (const std::uint8_t errors :
       {lineErrors::kParity, lineErrors::kFraming, lineErrors::kBreak, lineErrors::kOverrun}) {
    line.send('e', errors);
    uart.lineChanged(now);
    now += frame;
    EXPECT_EQ(uart.read(kLsr, now), 0x61 | errors);
    EXPECT_EQ(uart.read(kLsr, now), 0x61);
    EXPECT_EQ(uart.read(kData, now), 'e');
  }
}

TEST_F(UartTest, InterruptFollowsEnableDataReadyAndOut2) {
  program(12, 0x03);
  const long long frame = uart.characterTime();
  uart.write(kIer, 0x01, 0);
  line.send("i");
  uart.lineChanged(0);
  uart.advanceTo(frame);
  EXPECT_EQ(uart.read(kIir, frame), 0x04);
  EXPECT_FALSE(uart.interruptOutput());  // OUT2 low
  uart.write(kMcr, 0x09, frame);
  EXPECT_TRUE(uart.interruptOutput());
  EXPECT_EQ(line.modemControl(), 0x09);
  uart.read(kData, frame);
  EXPECT_EQ(uart.read(kIir, frame), 0x01);
  EXPECT_FALSE(uart.interruptOutput());
}

TEST_F(UartTest, IdentificationGivesTheHighestPendingCondition) {
  program(12, 0x03);
  uart.write(kMcr, 0x08, 0);
  uart.write(kIer, 0x0F, 0);
  EXPECT_EQ(uart.read(kIir, 0), 0x02);  // holding register empty, cleared by this read
  EXPECT_EQ(uart.read(kIir, 0), 0x01);
  line.setModemLines(0x10);
  uart.lineChanged(0);
  EXPECT_EQ(uart.read(kIir, 0), 0x00);  // modem status
  EXPECT_EQ(uart.read(kMsr, 0), 0x11);  // CTS with its change
  EXPECT_EQ(uart.read(kMsr, 0), 0x10);
  line.send('x', lineErrors::kFraming);
  uart.lineChanged(0);
  const long long frame = uart.characterTime();
  EXPECT_EQ(uart.read(kIir, frame), 0x06);  // line status first
  uart.read(kLsr, frame);
  EXPECT_EQ(uart.read(kIir, frame), 0x04);
}

TEST_F(UartTest, ModemStatusDeltasRecordChangesSinceTheLastRead) {
  line.setModemLines(0xF0);
  uart.lineChanged(0);
  line.setModemLines(0xB0);  // ring ended
  uart.lineChanged(0);
  EXPECT_EQ(uart.read(kMsr, 0), 0xB0 | 0x0F);
  EXPECT_EQ(uart.read(kMsr, 0), 0xB0);
}

TEST_F(UartTest, SevenDataBitsCutTheEighthInBothDirections) {
  program(12, 0x02);
  uart.write(kData, 0xC1, 0);
  uart.advanceTo(uart.characterTime());
  EXPECT_EQ(line.transmitted(), std::vector<std::uint8_t>{0x41});
  line.send("\xE2");
  uart.lineChanged(uart.characterTime());
  EXPECT_EQ(uart.read(kData, 2 * uart.characterTime()), 0x62);
}

class HeldUartTest : public UartTest {
 protected:
  HeldUartTest() {
    program(12, 0x03);
    uart.write(kIer, 0x01, 0);
    uart.write(kMcr, 0x08, 0);
    uart.setHoldOnRequest(true);
    frame = uart.characterTime();
    line.send("ab");
    uart.lineChanged(0);
    uart.advanceTo(frame);  // 'a' is in and its interrupt is owed
  }
  long long frame = 0;
};

TEST_F(HeldUartTest, NextCharacterWaitsWhileTheInterruptIsOwed) {
  uart.advanceTo(10 * frame);
  EXPECT_TRUE(uart.receiverHeld());
  EXPECT_FALSE(uart.nextEvent().has_value());
  EXPECT_EQ(uart.read(kLsr, 10 * frame) & 0x03, 0x01);  // no overrun
  EXPECT_EQ(uart.read(kData, 10 * frame), 'a');
  EXPECT_EQ(uart.read(kLsr, 10 * frame) & 0x01, 0x00);

  uart.releaseHold(10 * frame);  // taken late: half a character time for the handler
  const long long due = 10 * frame + frame / 2;
  EXPECT_EQ(uart.read(kLsr, due - 1) & 0x01, 0x00);
  EXPECT_EQ(uart.read(kLsr, due) & 0x03, 0x01);
  EXPECT_EQ(uart.read(kData, due), 'b');
}

TEST_F(HeldUartTest, InterruptTakenInTimeKeepsTheLinesPace) {
  const long long taken = frame + frame / 5;
  uart.releaseHold(taken);
  EXPECT_EQ(uart.read(kData, taken), 'a');
  EXPECT_EQ(uart.read(kLsr, 2 * frame - 1) & 0x01, 0x00);
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x03, 0x01);
  EXPECT_EQ(uart.read(kData, 2 * frame), 'b');
}

TEST_F(HeldUartTest, WithoutHoldTheUnreadCharacterIsOverrun) {
  uart.setHoldOnRequest(false);
  EXPECT_EQ(uart.read(kLsr, 2 * frame) & 0x03, 0x03);
  EXPECT_EQ(uart.read(kData, 2 * frame), 'b');
}

TEST_F(UntimedUartTest, WithoutLineTimeCharactersPassAtOnceAndWaitForTheBuffer) {
  program(12, 0x03);
  uart.write(kData, 'a', 0);
  EXPECT_EQ(line.transmitted(), std::vector<std::uint8_t>{'a'});
  EXPECT_EQ(uart.read(kLsr, 0) & 0x60, 0x60);
  line.send("xyz");
  uart.lineChanged(0);
  EXPECT_EQ(line.waitingForUart(), 2u);
  EXPECT_EQ(uart.read(kLsr, 0) & 0x03, 0x01);  // no overrun, however long it waits
  EXPECT_EQ(uart.read(kData, 1'000'000'000), 'x');
  EXPECT_EQ(uart.read(kData, 1'000'000'000), 'y');
  EXPECT_EQ(uart.read(kData, 1'000'000'000), 'z');
  EXPECT_EQ(uart.read(kLsr, 1'000'000'000) & 0x1F, 0x00);
}

}  // namespace
}  // namespace vorlix
