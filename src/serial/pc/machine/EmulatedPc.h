#pragma once
// An emulated PC behind PcHardware: up to four 8250 UARTs at the standard COM addresses, listed
// in the BIOS data area when present; the master 8259 with the BIOS's mask; the vector table;
// the BIOS timer tick at 18.2 Hz (word 0x6C); and the CPU's interrupt flag.
//
// Interrupts are taken on a thread of the machine's own: when a UART's request reaches an
// unmasked controller line, that thread enters the routine in the vector with interrupts
// disabled. The program's I/O accesses and its disableInterrupts() hold it off, so a routine
// runs between two accesses of the program, as it would between two instructions. Time is the
// host's steady clock, or a manual clock that moves only by advanceTime() and idle(), event by
// event, every interrupt handled before time moves on. The CPU takes an interrupt the moment it
// is due: while a UART's request waits only for the machine's thread (not for a mask, the
// program's disableInterrupts() or a handler of higher priority), that UART's receiver waits.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "serial/pc/driver/PcHardware.h"
#include "serial/pc/machine/LineSide.h"
#include "serial/pc/machine/Pic8259.h"
#include "serial/pc/machine/Uart8250.h"

namespace vorlix {

struct EmulatedPcSetup {
  std::array<LineSide*, 4> ports{};  // COM1 to COM4; nullptr: the machine has no such port
  UartTiming timing;
  bool manualClock = false;
  std::uint8_t interruptMask = 0xB8;  // IRQ3, 4, 5 and 7 masked, as the BIOS leaves them
};

class EmulatedPc : public PcHardware {
 public:
  using Nanos = std::int64_t;

  static constexpr std::array<std::uint16_t, 4> kComBases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  static constexpr std::array<int, 4> kComIrqs = {4, 3, 4, 3};
  static constexpr std::uint32_t kBiosVector = 0xF000FF53;  // the BIOS's bare return
  static constexpr double kTickNanos = 65536.0 * 1e9 / 1193182.0;

  explicit EmulatedPc(const EmulatedPcSetup& setup);
  ~EmulatedPc() override;
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  std::uint8_t inByte(std::uint16_t port) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  InterruptVector readVector(int number) override;
  void writeVector(int number, const InterruptVector& vector) override;
  void disableInterrupts() override;
  void enableInterrupts() override;
  std::uint16_t biosWord(std::uint16_t offset) override;
  void idle() override;
  void wakeIdle() override;

  Nanos now() const;
  // Lets `by` pass: a manual clock moves on event by event; a real one sleeps.
  void advanceTime(Nanos by);
  // Returns once every interrupt that is due has been handled.
  void settle();
  // Waits until the port's transmitter is empty, or holds a character the line will not take.
  void waitForTransmitter(int portNumber);
  std::uint8_t interruptMask() const;
  std::uint8_t interruptsInService() const;
  long interruptsTaken() const;
  Nanos characterTime(int portNumber) const;

 private:
  class PortListener : public LineListener {
   public:
    PortListener(EmulatedPc& pc, int index) : pc_(pc), index_(index) {}
    void lineChanged() override { pc_.lineChanged(index_); }

   private:
    EmulatedPc& pc_;
    int index_;
  };

  struct Port {
    LineSide* line = nullptr;
    std::unique_ptr<Uart8250> uart;
    std::unique_ptr<PortListener> listener;
    bool requesting = false;
  };

  using Lock = std::unique_lock<std::mutex>;

  Port* portAt(std::uint16_t ioPort, int& offset);
  void lineChanged(int index);
  Nanos timeLocked() const;
  void runTo(Nanos time);
  void updateHolds(Nanos time);
  void followRequest(int index);
  std::optional<Nanos> nextEventLocked() const;
  void notifyLocked();
  void settleLocked(Lock& lock);
  void advanceLocked(Lock& lock, Nanos target);
  void machineLoop();
  void takeInterrupt(Lock& lock);
  void takeCpuLocked(Lock& lock);
  void releaseCpuLocked();

  class CpuHold {
   public:
    CpuHold(EmulatedPc& pc, Lock& lock) : pc_(pc) { pc_.takeCpuLocked(lock); }
    ~CpuHold() { pc_.releaseCpuLocked(); }
    CpuHold(const CpuHold&) = delete;
    CpuHold& operator=(const CpuHold&) = delete;

   private:
    EmulatedPc& pc_;
  };

  const bool manualClock_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  mutable std::mutex state_;
  std::condition_variable changed_;

  std::array<Port, 4> ports_;
  Pic8259 pic_;
  std::array<InterruptVector, 256> vectors_;
  Nanos manualNow_ = 0;
  long interruptsTaken_ = 0;
  int interruptsDisabled_ = 0;
  // The CPU belongs to one thread at a time: the program for one access or while its
  // interrupts are off, or the machine while a routine runs. Its owner may take it again.
  std::thread::id cpuOwner_;
  int cpuDepth_ = 0;
  int cpuWaiters_ = 0;  // the program's disableInterrupts() not yet undone
  std::uint64_t wakeups_ = 0;
  std::uint64_t lineChanges_ = 0;
  std::uint64_t settleRequests_ = 0;
  std::uint64_t settledUpTo_ = 0;
  bool idleWake_ = false;
  bool stopping_ = false;
  std::thread machine_;
};

}  // namespace vorlix
