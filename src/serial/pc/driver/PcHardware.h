#pragma once
// What the PC serial driver needs of the machine: byte-wide I/O ports, the interrupt vector
// table, the CPU's interrupt flag, the BIOS data area (segment 0x40) and a way to let the machine
// run on while a polling loop has nothing to do. The emulated PC implements it; a recording
// decorator in the tests shows the order of every access.
#include <cstdint>
#include <functional>

namespace vorlix {

// One entry of the vector table: the far address it holds (segment:offset as one number) and the
// routine the CPU enters through it. Two vectors are the same when their addresses are.
struct InterruptVector {
  std::uint32_t address = 0;
  std::function<void()> routine;
};

inline bool sameVector(const InterruptVector& a, const InterruptVector& b) {
  return a.address == b.address;
}

class PcHardware {
 public:
  virtual ~PcHardware() = default;

  virtual std::uint8_t inByte(std::uint16_t port) = 0;
  virtual void outByte(std::uint16_t port, std::uint8_t value) = 0;

  virtual InterruptVector readVector(int number) = 0;
  virtual void writeVector(int number, const InterruptVector& vector) = 0;

  // Until enableInterrupts(), no interrupt routine runs (calls pair up, in one thread).
  virtual void disableInterrupts() = 0;
  virtual void enableInterrupts() = 0;

  // A 16-bit word of the BIOS data area at segment 0x40.
  virtual std::uint16_t biosWord(std::uint16_t offset) = 0;

  // Lets the machine run while a polling loop waits: returns once its state may have changed
  // (a timer tick, a character moved on the line) or after wakeIdle(). On a real PC, at once.
  virtual void idle() = 0;
  // Makes the idle() now running in another thread, or else the next one, return at once.
  virtual void wakeIdle() = 0;
};

}  // namespace vorlix
