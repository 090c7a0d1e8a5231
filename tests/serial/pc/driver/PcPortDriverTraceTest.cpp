// The driver's register, controller and vector accesses, in order, for start, send, the
// receive interrupt and stop.
#include <gtest/gtest.h>

#include "serial/pc/PcTestKit.h"
#include "serial/pc/driver/PcPortDriverTestPeer.h"

namespace vorlix::testsupport {
namespace {

using Texts = std::vector<std::string>;

class DriverTrace : public ::testing::Test {
 protected:
  void startCom1(long speed = 9600) {
    rig.driver->start(1, programSettings(1, speed), rig.sinks[0]);
    rig.pc->settle();
  }
  PcRig rig;
};

TEST_F(DriverTrace, StartInstallsTheHandlerProgramsTheUartDrainsAndUnmasks) {
  startCom1();
  const Texts expected = {
      "bios 00",  // COM1's base address
      "cli",      // the vector exchange, interrupts off
      "vector? 0C", "vector= 0C 1000000C",
      "sti",
      "out 3FB 80",  // DLAB on
      "out 3F8 0C",  // divisor 12 for 9600 bit/s
      "out 3F9 00",
      "out 3FB 03",  // 8N1, DLAB off
      "out 3FC 09",  // DTR and OUT2, RTS low
      "out 3F9 01",  // received-data interrupt only
      "out 3FC 09",  // handshake check: modem control, then one modem-status read
      "in 3FE",
      "in 3F8",  // drain: one read, then data and line status until clear
      "in 3F8",     "in 3FD",
      "cli",  // the port counts as open
      "sti",
      "in 21",  // IRQ4 unmasked
      "out 21 A8",
  };
  EXPECT_EQ(rig.hardware->texts(), expected);
  EXPECT_EQ(rig.pc->interruptMask(), 0xA8);
  EXPECT_EQ(PcPortDriverTestPeer::record(*rig.driver, 1).base, 0x3F8);
  EXPECT_EQ(PcPortDriverTestPeer::interruptLine(*rig.driver, 1).useCount, 1);
}

TEST_F(DriverTrace, DivisorAndLineControlFollowTheSettings) {
  struct Case {
    long speed;
    int dataBits;
    Parity parity;
    int stopBits;
    const char* divisorLow;
    const char* divisorHigh;
    const char* lineControl;
  };
  const Case cases[] = {
      {19200, 8, Parity::None, 1, "out 3F8 06", "out 3F9 00", "out 3FB 03"},
      {110, 8, Parity::None, 1, "out 3F8 17", "out 3F9 04", "out 3FB 03"},  // 1047
      {300, 7, Parity::Even, 2, "out 3F8 80", "out 3F9 01", "out 3FB 1E"},
      {1200, 5, Parity::Odd, 1, "out 3F8 60", "out 3F9 00", "out 3FB 08"},
      {2400, 6, Parity::Mark, 1, "out 3F8 30", "out 3F9 00", "out 3FB 29"},
      {115200, 8, Parity::Space, 2, "out 3F8 01", "out 3F9 00", "out 3FB 3F"},
  };
  for (const Case& c : cases) {
    rig.hardware->clear();
    LinkSettings settings = programSettings(1, c.speed);
    settings.dataBits = c.dataBits;
    settings.parity = c.parity;
    settings.stopBits = c.stopBits;
    rig.driver->start(1, settings, rig.sinks[0]);
    const Texts texts = rig.hardware->texts();
    ASSERT_GE(texts.size(), 9u);
    EXPECT_EQ(texts[5], "out 3FB 80") << c.speed;
    EXPECT_EQ(texts[6], c.divisorLow) << c.speed;
    EXPECT_EQ(texts[7], c.divisorHigh) << c.speed;
    EXPECT_EQ(texts[8], c.lineControl) << c.speed;
    rig.driver->stop(1, false);
  }
}

TEST_F(DriverTrace, RtsRaisedAddsItToTheModemControlValue) {
  LinkSettings settings = programSettings(1);
  settings.rtsRaised = true;
  rig.driver->start(1, settings, rig.sinks[0]);
  const Texts texts = rig.hardware->texts();
  EXPECT_EQ(texts[9], "out 3FC 0B");
  EXPECT_EQ(texts[11], "out 3FC 0B");
}

TEST_F(DriverTrace, SendChecksTheLinesWaitsForTheHoldingRegisterThenWrites) {
  startCom1();
  rig.hardware->clear();
  rig.driver->sendByte(1, 'A');
  const Texts expected = {"out 3FC 09", "in 3FE", "in 3FD", "out 3F8 41"};
  EXPECT_EQ(rig.hardware->texts(), expected);
  ASSERT_TRUE(rig.far[0].waitForTransmitted(1, std::chrono::seconds(5)));
  EXPECT_EQ(rig.far[0].transmitted(), std::vector<std::uint8_t>{'A'});
}

TEST_F(DriverTrace, HandlerReadsIdentificationStatusDataUntilNoneThenEndsTheInterrupt) {
  startCom1();
  rig.hardware->clear();
  rig.far[0].send("Z");
  ASSERT_TRUE(rig.sinks[0].waitFor(1));
  rig.pc->settle();
  const Texts expected = {"in 3FA", "in 3FD", "in 3F8", "in 3FA", "out 20 20"};
  EXPECT_EQ(rig.hardware->texts(), expected);
  EXPECT_EQ(rig.sinks[0].received(), plain("Z"));
  EXPECT_EQ(rig.pc->interruptsInService(), 0);
}

TEST_F(DriverTrace, HandlerServesTheLowerPortOfTheLineFirst) {
  startCom1();
  rig.driver->start(3, programSettings(3), rig.sinks[2]);
  rig.pc->settle();
  rig.hardware->clear();
  rig.far[2].send("c");
  ASSERT_TRUE(rig.sinks[2].waitFor(1));
  rig.pc->settle();
  const Texts expected = {"in 3FA",                                  // COM1: nothing pending
                          "in 3EA",   "in 3ED", "in 3E8", "in 3EA",  // COM3
                          "out 20 20"};
  EXPECT_EQ(rig.hardware->texts(), expected);
  EXPECT_TRUE(rig.sinks[0].received().empty());
}

TEST_F(DriverTrace, HandlerDiscardsDamagedCharactersBehindOneItDropped) {
  startCom1();
  rig.hardware->clear();
  rig.far[0].send('x', lineErrors::kFraming);
  ASSERT_TRUE(rig.sinks[0].waitFor(1));
  rig.pc->settle();
  const Texts expected = {"in 3FA", "in 3FD",   "in 3F8",  // the damaged character
                          "in 3FD",                        // status again: clear
                          "in 3FA", "out 20 20"};
  EXPECT_EQ(rig.hardware->texts(), expected);
}

TEST_F(DriverTrace, StopLowersTheLinesMasksTheLineAndPutsTheVectorBack) {
  const InterruptVector before = rig.pc->readVector(0x0C);
  startCom1();
  rig.hardware->clear();
  rig.driver->stop(1, false);
  const Texts expected = {
      "out 3FC 00", "in 21", "out 21 B8", "cli", "vector= 0C F000FF53", "sti",
      "cli",  // the port counts as closed
      "sti",
  };
  EXPECT_EQ(rig.hardware->texts(), expected);
  EXPECT_TRUE(sameVector(rig.pc->readVector(0x0C), before));
  EXPECT_EQ(PcPortDriverTestPeer::record(*rig.driver, 1).base, 0);
  EXPECT_EQ(rig.far[0].modemControl(), 0x00);
}

TEST_F(DriverTrace, StopKeepingDtrLeavesOnlyDtrRaised) {
  startCom1();
  rig.hardware->clear();
  rig.driver->stop(1, true);
  EXPECT_EQ(rig.hardware->texts().front(), "out 3FC 01");
  EXPECT_EQ(rig.far[0].modemControl(), 0x01);
}

TEST_F(DriverTrace, MissingPortIsReportedFromTheBiosAloneWithNothingTouched) {
  PcRig twoPorts(MachineOptions{{true, true, false, false}, {}, false});
  EXPECT_TRUE(twoPorts.driver->hasPort(1));
  EXPECT_TRUE(twoPorts.driver->hasPort(2));
  EXPECT_FALSE(twoPorts.driver->hasPort(3));
  EXPECT_FALSE(twoPorts.driver->hasPort(4));
  EXPECT_FALSE(twoPorts.driver->hasPort(0));
  EXPECT_FALSE(twoPorts.driver->hasPort(5));
  const Texts expected = {"bios 00", "bios 02", "bios 04", "bios 06"};
  EXPECT_EQ(twoPorts.hardware->texts(), expected);
}

}  // namespace
}  // namespace vorlix::testsupport
