// The emulated machine: BIOS data, the timer tick, I/O decoding and interrupt delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "serial/pc/cables/InMemoryLine.h"
#include "serial/pc/machine/EmulatedPc.h"

namespace vorlix {
namespace {

struct Machine {
  explicit Machine(std::array<bool, 4> present = {true, true, true, true}, bool manual = false) {
    EmulatedPcSetup setup;
    for (std::size_t i = 0; i < 4; ++i) setup.ports[i] = present[i] ? &far[i] : nullptr;
    setup.manualClock = manual;
    pc = std::make_unique<EmulatedPc>(setup);
  }
  // COM1 at 9600 8N1 with the received-data interrupt through OUT2, IRQ4 unmasked.
  void openCom1() {
    pc->outByte(0x3FB, 0x80);
    pc->outByte(0x3F8, 12);
    pc->outByte(0x3F9, 0);
    pc->outByte(0x3FB, 0x03);
    pc->outByte(0x3FC, 0x09);
    pc->outByte(0x3F9, 0x01);
    pc->outByte(0x21, static_cast<std::uint8_t>(pc->inByte(0x21) & ~0x10));
  }
  std::array<InMemoryLine, 4> far;
  std::unique_ptr<EmulatedPc> pc;
};

TEST(EmulatedPc, BiosListsThePresentPortsOnly) {
  Machine machine({true, false, true, false});
  EXPECT_EQ(machine.pc->biosWord(0), 0x3F8);
  EXPECT_EQ(machine.pc->biosWord(2), 0);
  EXPECT_EQ(machine.pc->biosWord(4), 0x3E8);
  EXPECT_EQ(machine.pc->biosWord(6), 0);
  EXPECT_EQ(machine.pc->inByte(0x2F8 + 5), 0xFF);  // nothing at COM2's address
  EXPECT_EQ(machine.pc->inByte(0x3F8 + 5), 0x60);
}

TEST(EmulatedPc, TimerTicksAt18Point2Hertz) {
  Machine machine({true, true, true, true}, true);
  EXPECT_EQ(machine.pc->biosWord(0x6C), 0);
  machine.pc->advanceTime(54'000'000);
  EXPECT_EQ(machine.pc->biosWord(0x6C), 0);
  machine.pc->advanceTime(1'000'000);
  EXPECT_EQ(machine.pc->biosWord(0x6C), 1);
  machine.pc->advanceTime(10'000'000'000 - 55'000'000);
  EXPECT_EQ(machine.pc->biosWord(0x6C), 182);
  machine.pc->advanceTime(3600'000'000'000);  // the low word wraps after an hour
  EXPECT_EQ(machine.pc->biosWord(0x6E), 1);
  EXPECT_EQ(machine.pc->biosWord(0x6C), 65725 - 65536);
}

TEST(EmulatedPc, IdleOnAManualClockRunsToTheNextTick) {
  Machine machine({true, true, true, true}, true);
  machine.pc->advanceTime(30'000'000);
  machine.pc->idle();
  EXPECT_EQ(machine.pc->biosWord(0x6C), 1);
  EXPECT_LT(machine.pc->now() - static_cast<long long>(EmulatedPc::kTickNanos), 2);
  machine.pc->wakeIdle();
  machine.pc->idle();  // woken before it began: returns at once
  EXPECT_EQ(machine.pc->biosWord(0x6C), 1);
}

TEST(EmulatedPc, RequestEntersTheVectorsRoutineOnTheMachinesThread) {
  Machine machine;
  std::atomic<int> entries{0};
  std::thread::id routineThread;
  machine.pc->writeVector(0x0C, InterruptVector{0x20000000, [&] {
                                                  routineThread = std::this_thread::get_id();
                                                  machine.pc->inByte(0x3F8);
                                                  machine.pc->outByte(0x20, 0x20);
                                                  ++entries;
                                                }});
  machine.openCom1();
  machine.far[0].send("a");
  machine.pc->settle();
  EXPECT_EQ(entries, 1);
  EXPECT_NE(routineThread, std::this_thread::get_id());
  EXPECT_EQ(machine.pc->interruptsInService(), 0);
  machine.far[0].send("b");
  machine.pc->settle();
  EXPECT_EQ(entries, 2);
}

TEST(EmulatedPc, NoInterruptWhileDisabledMaskedOrWithoutOut2) {
  Machine machine;
  std::atomic<int> entries{0};
  machine.pc->writeVector(0x0C, InterruptVector{0x20000000, [&] {
                                                  machine.pc->inByte(0x3F8);
                                                  machine.pc->outByte(0x20, 0x20);
                                                  ++entries;
                                                }});
  machine.openCom1();

  machine.pc->disableInterrupts();
  machine.far[0].send("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(entries, 0);
  machine.pc->enableInterrupts();
  machine.pc->settle();
  EXPECT_EQ(entries, 1);

  machine.pc->outByte(0x21, 0xB8);
  machine.far[0].send("2");
  machine.pc->settle();
  EXPECT_EQ(entries, 1);
  machine.pc->outByte(0x21, 0xA8);  // the request was kept while masked
  machine.pc->settle();
  EXPECT_EQ(entries, 2);

  machine.pc->outByte(0x3FC, 0x01);  // OUT2 low
  machine.far[0].send("3");
  machine.pc->settle();
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(machine.pc->inByte(0x3FD) & 0x01, 0x01);  // the character is there all the same
}

TEST(EmulatedPc, BiosRoutineEndsAnInterruptNobodyClaimed) {
  Machine machine;
  machine.openCom1();
  machine.far[0].send("x");
  machine.pc->settle();
  EXPECT_EQ(machine.pc->interruptsTaken(), 1);
  EXPECT_EQ(machine.pc->interruptsInService(), 0);
}

TEST(EmulatedPc, TwoPortsOnOneLineEachRaiseTheirOwnRequest) {
  Machine machine;
  std::atomic<int> entries{0};
  // A routine that serves only COM3 leaves COM1's request standing; COM1's next character
  // still comes in through its own edge once COM1 has been read.
  machine.pc->writeVector(0x0C, InterruptVector{0x20000000, [&] {
                                                  machine.pc->inByte(0x3E8);
                                                  machine.pc->outByte(0x20, 0x20);
                                                  ++entries;
                                                }});
  machine.openCom1();
  machine.pc->outByte(0x3EC, 0x09);
  machine.pc->outByte(0x3E9, 0x01);
  machine.far[0].send("1");
  machine.pc->settle();
  machine.far[2].send("3");
  machine.pc->settle();
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(machine.pc->inByte(0x3F8), '1');
  machine.far[0].send("1");
  machine.pc->settle();
  EXPECT_EQ(entries, 3);
}

TEST(EmulatedPc, ModemControlReachesTheFarEnd) {
  Machine machine;
  machine.pc->outByte(0x2FC, 0x03);
  EXPECT_EQ(machine.far[1].modemControl(), 0x03);
  machine.far[1].setModemLines(0x30);
  EXPECT_EQ(machine.pc->inByte(0x2FE), 0x33);
}

}  // namespace
}  // namespace vorlix
