/*
 * Runs the emulated machine on one background thread beside the program's threads, with the mutex
 * state_ over everything they share. runTo brings the UARTs up to a given time and turns their
 * rising requests into controller requests; machineLoop picks these up and enters the routine in
 * the vector. A routine makes I/O accesses itself, so it runs with state_ released, while a
 * separate ownership of the CPU keeps the program's accesses out. Callers that change what the
 * machine thread must act on wake it through notifyLocked, and settleLocked waits until it has
 * nothing left to take.
 */
#include "serial/pc/machine/EmulatedPc.h"

#include <algorithm>
#include <cmath>

namespace vorlix {

namespace {

constexpr std::uint16_t kTickWord = 0x6C;
constexpr std::uint8_t kNonSpecificEoi = 0x20;

// Counts whole ticks since the machine started: one second gives floor(18.2) = 18.
std::uint32_t ticksAt(std::int64_t time) {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::floor(static_cast<double>(time) / EmulatedPc::kTickNanos)));
}

// Gives the tick after time, even when time is itself a tick. It rounds up because a nanosecond
// short of the tick, ticksAt would still give the old count.
std::int64_t nextTickTime(std::int64_t time) {
  const double next = std::floor(static_cast<double>(time) / EmulatedPc::kTickNanos) + 1.0;
  return static_cast<std::int64_t>(std::ceil(next * EmulatedPc::kTickNanos));
}

}  // namespace

EmulatedPc::EmulatedPc(const EmulatedPcSetup& setup)
    : manualClock_(setup.manualClock), pic_(setup.interruptMask) {
  for (auto& vector : vectors_) vector.address = kBiosVector;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (setup.ports[i] == nullptr) continue;
    Port& port = ports_[i];
    port.line = setup.ports[i];
    port.uart = std::make_unique<Uart8250>(*port.line, setup.timing);
    port.listener = std::make_unique<PortListener>(*this, static_cast<int>(i));
    port.line->setListener(port.listener.get());
  }
  machine_ = std::thread([this] { machineLoop(); });
}

EmulatedPc::~EmulatedPc() {
  // Listeners go first, so that the lines stop reporting here; the join below comes before the
  // members the thread uses are destroyed.
  for (Port& port : ports_) {
    if (port.line != nullptr) port.line->setListener(nullptr);
  }
  {
    std::lock_guard lock(state_);
    stopping_ = true;
    notifyLocked();
  }
  machine_.join();
}

EmulatedPc::Port* EmulatedPc::portAt(std::uint16_t ioPort, int& offset) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i].uart) continue;
    if (ioPort >= kComBases[i] && ioPort < kComBases[i] + 8) {
      offset = ioPort - kComBases[i];
      return &ports_[i];
    }
  }
  return nullptr;
}

std::uint8_t EmulatedPc::inByte(std::uint16_t port) {
  Lock lock(state_);
  // Declared after the lock, so it is destroyed first and gives the CPU back while state_ is still
  // held.
  CpuHold cpu(*this, lock);
  if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) return pic_.read(port);
  int offset = 0;
  Port* uartPort = portAt(port, offset);
  if (uartPort == nullptr) return 0xFF;  // nothing answers: the bus floats high
  updateHolds(timeLocked());
  const std::uint8_t value = uartPort->uart->read(offset, timeLocked());
  followRequest(static_cast<int>(uartPort - ports_.data()));
  return value;
}

void EmulatedPc::outByte(std::uint16_t port, std::uint8_t value) {
  Lock lock(state_);
  CpuHold cpu(*this, lock);
  if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) {
    // The line ran under the controller's old state up to now.
    runTo(timeLocked());
    pic_.write(port, value);
    updateHolds(timeLocked());
  } else {
    int offset = 0;
    Port* uartPort = portAt(port, offset);
    if (uartPort == nullptr) return;
    updateHolds(timeLocked());
    uartPort->uart->write(offset, value, timeLocked());
    followRequest(static_cast<int>(uartPort - ports_.data()));
  }
  notifyLocked();
}

InterruptVector EmulatedPc::readVector(int number) {
  Lock lock(state_);
  CpuHold cpu(*this, lock);
  return vectors_.at(static_cast<std::size_t>(number));
}

void EmulatedPc::writeVector(int number, const InterruptVector& vector) {
  Lock lock(state_);
  CpuHold cpu(*this, lock);
  vectors_.at(static_cast<std::size_t>(number)) = vector;
}

void EmulatedPc::disableInterrupts() {
  Lock lock(state_);
  // Waits for a running routine to finish, then keeps the CPU until the matching
  // enableInterrupts(). A routine may come through here too, as its thread already owns the CPU.
  takeCpuLocked(lock);
  runTo(timeLocked());
  ++interruptsDisabled_;
  updateHolds(timeLocked());
}

void EmulatedPc::enableInterrupts() {
  std::lock_guard lock(state_);
  // The time passed so far still counts as disabled, so the UARTs are brought up to date before
  // the count goes down.
  runTo(timeLocked());
  --interruptsDisabled_;
  updateHolds(timeLocked());
  releaseCpuLocked();
  notifyLocked();
}

std::uint16_t EmulatedPc::biosWord(std::uint16_t offset) {
  std::lock_guard lock(state_);
  if (offset < 8 && offset % 2 == 0) {
    const std::size_t index = offset / 2;
    return ports_[index].uart ? kComBases[index] : 0;
  }
  const std::uint32_t ticks = ticksAt(timeLocked());
  if (offset == kTickWord) return static_cast<std::uint16_t>(ticks & 0xFFFF);
  if (offset == kTickWord + 2) return static_cast<std::uint16_t>(ticks >> 16);
  return 0;
}

void EmulatedPc::idle() {
  Lock lock(state_);
  // A wakeIdle() that came before this call is used up here, so a wake between the caller's test
  // and its idle() is not lost.
  if (idleWake_) {
    idleWake_ = false;
    return;
  }
  // The wait goes no further than the next tick or UART event, whichever is first; a manual clock
  // is moved there instead.
  Nanos deadline = nextTickTime(timeLocked());
  if (const auto next = nextEventLocked()) deadline = std::min(deadline, *next);
  if (manualClock_) {
    advanceLocked(lock, deadline);
    return;
  }
  const std::uint64_t seen = lineChanges_;
  changed_.wait_until(lock, start_ + std::chrono::nanoseconds(deadline),
                      [&] { return idleWake_ || lineChanges_ != seen || stopping_; });
  idleWake_ = false;
}

void EmulatedPc::wakeIdle() {
  std::lock_guard lock(state_);
  idleWake_ = true;
  notifyLocked();
}

EmulatedPc::Nanos EmulatedPc::now() const {
  std::lock_guard lock(state_);
  return timeLocked();
}

void EmulatedPc::advanceTime(Nanos by) {
  if (!manualClock_) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(by));
    settle();
    return;
  }
  Lock lock(state_);
  advanceLocked(lock, manualNow_ + by);
}

// Not for use inside an interrupt routine: the machine thread runs those, and it would wait for
// itself.
void EmulatedPc::settle() {
  Lock lock(state_);
  runTo(timeLocked());
  settleLocked(lock);
}

void EmulatedPc::waitForTransmitter(int portNumber) {
  Lock lock(state_);
  const Port& port = ports_.at(static_cast<std::size_t>(portNumber - 1));
  if (!port.uart) return;
  for (;;) {
    runTo(timeLocked());
    if (port.uart->transmitterEmpty() || port.uart->transmitterHeld() || stopping_) return;
    const std::optional<Nanos> next = port.uart->nextEvent();
    if (!next) return;
    if (manualClock_) {
      advanceLocked(lock, *next);
    } else {
      const std::uint64_t seen = lineChanges_;
      changed_.wait_until(lock, start_ + std::chrono::nanoseconds(*next),
                          [&] { return lineChanges_ != seen || stopping_; });
    }
  }
}

std::uint8_t EmulatedPc::interruptMask() const {
  std::lock_guard lock(state_);
  return pic_.mask();
}

std::uint8_t EmulatedPc::interruptsInService() const {
  std::lock_guard lock(state_);
  return pic_.inService();
}

long EmulatedPc::interruptsTaken() const {
  std::lock_guard lock(state_);
  return interruptsTaken_;
}

EmulatedPc::Nanos EmulatedPc::characterTime(int portNumber) const {
  std::lock_guard lock(state_);
  const Port& port = ports_.at(static_cast<std::size_t>(portNumber - 1));
  return port.uart ? port.uart->characterTime() : 0;
}

void EmulatedPc::lineChanged(int index) {
  std::lock_guard lock(state_);
  ports_[static_cast<std::size_t>(index)].uart->lineChanged(timeLocked());
  followRequest(index);
  // idle() and waitForTransmitter() watch this count; a change of wakeups_ alone does not end
  // their waits.
  ++lineChanges_;
  notifyLocked();
}

EmulatedPc::Nanos EmulatedPc::timeLocked() const {
  if (manualClock_) return manualNow_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start_)
      .count();
}

void EmulatedPc::runTo(Nanos time) {
  updateHolds(time);
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i].uart) continue;
    ports_[i].uart->advanceTo(time);
    followRequest(static_cast<int>(i));
  }
}

// A receiver may be held only while its request waits for a CPU that would take it at once:
// the time a masked line, disabled interrupts or a higher handler cost is the program's own.
void EmulatedPc::updateHolds(Nanos time) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i].uart) continue;
    const int irq = kComIrqs[i];
    const bool takeable = interruptsDisabled_ == 0 && pic_.wouldTake(irq);
    Uart8250& uart = *ports_[i].uart;
    uart.setHoldOnRequest(takeable);
    if (!takeable) {
      uart.releaseHold(time);
    } else if ((pic_.requests() & (1u << irq)) != 0 && uart.interruptOutput()) {
      uart.owe(time);  // a request that came while it could not be taken is owed from now
    }
  }
}

// Each UART's request counts on its own rising edge, as if each had an edge-triggered input of
// its own: two ports sharing a line never hide each other's request, and a port that requests
// before its driver serves it costs one empty entry, not a stream of them.
void EmulatedPc::followRequest(int index) {
  Port& port = ports_[static_cast<std::size_t>(index)];
  const bool requesting = port.uart->interruptOutput();
  if (requesting && !port.requesting) {
    pic_.raise(kComIrqs[static_cast<std::size_t>(index)]);
    notifyLocked();
  }
  port.requesting = requesting;
}

std::optional<EmulatedPc::Nanos> EmulatedPc::nextEventLocked() const {
  std::optional<Nanos> next;
  for (const Port& port : ports_) {
    if (!port.uart) continue;
    if (const auto event = port.uart->nextEvent()) next = next ? std::min(*next, *event) : *event;
  }
  return next;
}

void EmulatedPc::notifyLocked() {
  // The machine thread sleeps until this count changes, so notify_all() alone would send it
  // straight back to sleep.
  ++wakeups_;
  changed_.notify_all();
}

void EmulatedPc::settleLocked(Lock& lock) {
  // Each waiter takes a ticket. With tickets 4 and 5 out, one pass of machineLoop that finds
  // nothing to take sets settledUpTo_ to 5 and frees both.
  const std::uint64_t wanted = ++settleRequests_;
  notifyLocked();
  changed_.wait(lock, [&] { return settledUpTo_ >= wanted || stopping_; });
}

void EmulatedPc::advanceLocked(Lock& lock, Nanos target) {
  // What is due now (an interrupt just enabled, say) is handled before time moves on.
  runTo(manualNow_);
  settleLocked(lock);
  for (;;) {
    // The clock stops at each event on the way: with events at 4 and 7 and target 10 it goes 4, 7,
    // 10, and the routines due at one stop run before the next.
    const std::optional<Nanos> next = nextEventLocked();
    const Nanos step = next && *next < target ? *next : target;
    // Another thread may have moved the clock while settleLocked had the lock released; the
    // maximum keeps it from going back.
    manualNow_ = std::max(manualNow_, step);
    runTo(manualNow_);
    settleLocked(lock);
    if (manualNow_ >= target || stopping_) return;
  }
}

void EmulatedPc::machineLoop() {
  Lock lock(state_);
  while (!stopping_) {
    runTo(timeLocked());
    // With the program's interrupts off there is nothing to do until it turns them on again.
    if (pic_.pending() && interruptsDisabled_ == 0) {
      takeInterrupt(lock);
      continue;
    }
    // Reached only when no interrupt can be taken now, which is what settleLocked waits for. A
    // request that waits for enableInterrupts() does not hold its callers up.
    settledUpTo_ = settleRequests_;
    changed_.notify_all();
    const std::uint64_t seen = wakeups_;
    const auto woken = [&] { return stopping_ || wakeups_ != seen; };
    // A manual clock is moved by advanceLocked, which wakes this thread itself, so no timed sleep
    // is needed.
    const std::optional<Nanos> next = manualClock_ ? std::nullopt : nextEventLocked();
    if (next) {
      changed_.wait_until(lock, start_ + std::chrono::nanoseconds(*next), woken);
    } else {
      changed_.wait(lock, woken);
    }
  }
}

void EmulatedPc::takeInterrupt(Lock& lock) {
  // With the program's interrupts off the request waits for enableInterrupts; else the CPU is
  // free, or about to be: the program gives it back after one access.
  ++cpuWaiters_;
  changed_.wait(lock, [&] { return cpuDepth_ == 0 || interruptsDisabled_ > 0 || stopping_; });
  --cpuWaiters_;
  if (interruptsDisabled_ > 0 || stopping_) return;
  takeCpuLocked(lock);
  runTo(timeLocked());
  // The wait above released the lock, so the program may have masked the line meanwhile and left
  // nothing to take.
  const std::optional<int> vectorNumber = pic_.acknowledge();
  if (!vectorNumber) {
    releaseCpuLocked();
    return;
  }
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    // IRQ4's vector matches COM1 and COM3 alike, so both receivers are let go now that the CPU has
    // answered.
    if (ports_[i].uart && Pic8259::kFirstVector + kComIrqs[i] == *vectorNumber) {
      ports_[i].uart->releaseHold(timeLocked());
    }
  }
  // Copied under the lock, since the vector may be rewritten while the routine runs. The lock is
  // then dropped because the routine's inByte() and outByte() take it again; the raised cpuDepth_
  // still keeps other threads' accesses out.
  const InterruptVector vector = vectors_[static_cast<std::size_t>(*vectorNumber)];
  ++interruptsTaken_;
  lock.unlock();
  if (vector.routine) {
    vector.routine();
  } else {
    // Without this the controller would keep the level in service and hold back equal and lower
    // ones.
    outByte(Pic8259::kCommandPort, kNonSpecificEoi);
  }
  lock.lock();
  releaseCpuLocked();
}

void EmulatedPc::takeCpuLocked(Lock& lock) {
  const std::thread::id self = std::this_thread::get_id();
  // The owner goes straight through, which lets a routine, or a stretch with interrupts off, make
  // accesses of its own; other threads wait for depth 0.
  if (cpuDepth_ > 0 && cpuOwner_ != self) {
    ++cpuWaiters_;
    changed_.wait(lock, [&] { return cpuDepth_ == 0; });
    --cpuWaiters_;
  }
  cpuOwner_ = self;
  ++cpuDepth_;
}

void EmulatedPc::releaseCpuLocked() {
  if (--cpuDepth_ > 0) return;
  cpuOwner_ = std::thread::id();
  // This runs after each inByte() and outByte(), so threads are woken only when one is waiting for
  // the CPU.
  if (cpuWaiters_ > 0) changed_.notify_all();
}

}  // namespace vorlix
