/*
 * Receives bytes by interrupt and sends them by polling, for four ports on two shared interrupt
 * lines. start hooks the line, programs the UART, awaits the modem lines and only then stores the
 * port's base, which is what makes serviceLine look at the port. From then on bytes go from the
 * UART to the port's ReceiveSink, and the ArrivalNotifier hears once per port and interrupt. stop
 * undoes this, with a use count per line deciding when the old vector returns.
 */
#include "serial/pc/driver/PcPortDriver.h"

#include "core/Failure.h"
#include "core/StopRequested.h"

namespace vorlix {

namespace {

// UART registers, as offsets from the base address.
constexpr std::uint16_t kData = 0;
constexpr std::uint16_t kInterruptEnable = 1;
constexpr std::uint16_t kInterruptId = 2;
constexpr std::uint16_t kLineControl = 3;
constexpr std::uint16_t kModemControl = 4;
constexpr std::uint16_t kLineStatus = 5;
constexpr std::uint16_t kModemStatus = 6;

// While this bit is set in the line control register, offsets 0 and 1 address the baud divisor
// instead of data and interrupt enable.
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kReceivedDataInterrupt = 0x01;
constexpr std::uint8_t kNoInterruptPending = 0x01;
constexpr std::uint8_t kDtr = 0x01;
constexpr std::uint8_t kRts = 0x02;
constexpr std::uint8_t kOut2 = 0x08;
constexpr std::uint8_t kDataReadyOrError = 0x1F;
constexpr std::uint8_t kHoldingRegisterEmpty = 0x20;
constexpr std::uint8_t kModemLines = lines::kCts | lines::kDsr | lines::kDcd;

constexpr std::uint16_t kControllerCommand = 0x20;
constexpr std::uint16_t kControllerMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

constexpr std::uint16_t kTickWord = 0x6C;
constexpr long kDivisorClock = 115200;

class InterruptsOff {
 public:
  explicit InterruptsOff(PcHardware& hardware) : hardware_(hardware) {
    hardware_.disableInterrupts();
  }
  ~InterruptsOff() { hardware_.enableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  PcHardware& hardware_;
};

// 8 data bits, no parity and 1 stop bit give 0x03; 7 bits, even parity and 1 stop bit give 0x02 |
// 0x18 = 0x1A. The top bit stays clear, so writing the value also ends divisor access.
std::uint8_t lineControlValue(const LinkSettings& settings) {
  std::uint8_t value = static_cast<std::uint8_t>((settings.dataBits - 5) & 0x03);
  if (settings.stopBits == 2) value |= 0x04;
  switch (settings.parity) {
    case Parity::None:
      break;
    case Parity::Odd:
      value |= 0x08;
      break;
    case Parity::Even:
      value |= 0x18;
      break;
    case Parity::Mark:
      value |= 0x28;
      break;
    case Parity::Space:
      value |= 0x38;
      break;
  }
  return value;
}

std::uint16_t port(std::uint16_t base, std::uint16_t offset) {
  return static_cast<std::uint16_t>(base + offset);
}

}  // namespace

bool dropsForLineError(std::uint8_t lineStatusErrors, bool parityErrors) {
  if ((lineStatusErrors & lineErrors::kParity) != 0 && !parityErrors) return false;
  return (lineStatusErrors & lineErrors::kAny) != 0;
}

PcPortDriver::PcPortDriver(PcHardware& hardware, ArrivalNotifier& arrivals)
    : hardware_(hardware), arrivals_(arrivals) {
  lines_[0].maskBit = 0x10;  // IRQ4
  lines_[0].vectorNumber = 0x0C;
  lines_[0].ports = {1, 3};
  lines_[1].maskBit = 0x08;  // IRQ3
  lines_[1].vectorNumber = 0x0B;
  lines_[1].ports = {2, 4};
  for (InterruptLine& line : lines_) {
    line.handler.address = kHandlerSegment | static_cast<std::uint32_t>(line.vectorNumber);
    // The routine keeps a reference to its array element, which holds because lines_ lives in a
    // driver that cannot be copied.
    line.handler.routine = [this, &line] { serviceLine(line); };
  }
  for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i].line = &lines_[i % 2];
}

PcPortDriver::~PcPortDriver() {
  for (int portNumber = 1; portNumber <= 4; ++portNumber) {
    if (ports_[static_cast<std::size_t>(portNumber - 1)].base != 0) {
      stop(portNumber, ports_[static_cast<std::size_t>(portNumber - 1)].keepDtr);
    }
  }
}

bool PcPortDriver::hasPort(int portNumber) {
  if (portNumber < 1 || portNumber > 4) return false;
  return hardware_.biosWord(static_cast<std::uint16_t>(2 * (portNumber - 1))) != 0;
}

// The port must be closed: a second start would count the line twice, while stop counts it down
// once and then finds base 0.
void PcPortDriver::start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) {
  PortRecord& record = recordOf(portNumber);
  InterruptLine& line = *record.line;
  if (settings.speed <= 0 || settings.speed > kDivisorClock)
    throw Failure(ErrorNumber::BadFileName);
  // Speed 9600 gives 12 (0x000C); 110 gives 1047 (0x0417), sent below as 0x17 and then 0x04.
  const auto divisor = static_cast<std::uint16_t>(kDivisorClock / settings.speed);
  const std::uint16_t base = hardware_.biosWord(static_cast<std::uint16_t>(2 * (portNumber - 1)));

  record.sink = &sink;
  record.requiredLines = static_cast<std::uint8_t>(settings.requiredLines & kModemLines);
  record.modemControl = static_cast<std::uint8_t>(kDtr | kOut2 | (settings.rtsRaised ? kRts : 0));
  record.handshakeTimeoutMs = settings.handshakeTimeoutMs;
  record.parityErrors = settings.parityErrors;
  record.keepDtr = settings.keepDtr;

  // Only the first port on the line saves the vector. A second one would save this driver's own
  // handler and put that back at the end.
  if (line.useCount == 0) {
    InterruptsOff off(hardware_);
    line.savedVector = hardware_.readVector(line.vectorNumber);
    hardware_.writeVector(line.vectorNumber, line.handler);
  }
  ++line.useCount;

  hardware_.outByte(port(base, kLineControl), kDlab);
  hardware_.outByte(port(base, kData), static_cast<std::uint8_t>(divisor & 0xFF));
  hardware_.outByte(port(base, kInterruptEnable), static_cast<std::uint8_t>(divisor >> 8));
  hardware_.outByte(port(base, kLineControl), lineControlValue(settings));
  hardware_.outByte(port(base, kModemControl), record.modemControl);
  hardware_.outByte(port(base, kInterruptEnable), kReceivedDataInterrupt);

  try {
    handshake(record, base);
  } catch (...) {
    // Failure 24, or the program ending while the lines were awaited.
    --line.useCount;
    // record.base is still 0, so stop would return at once; the count and the vector have to be
    // undone here.
    if (line.useCount == 0) {
      InterruptsOff off(hardware_);
      hardware_.writeVector(line.vectorNumber, line.savedVector);
    }
    throw;
  }

  // Whatever sat in the receiver from before the open is thrown away.
  hardware_.inByte(port(base, kData));
  std::uint8_t status = 0;
  do {
    hardware_.inByte(port(base, kData));
    status = hardware_.inByte(port(base, kLineStatus));
  } while ((status & kDataReadyOrError) != 0);

  {
    // One store on the PC; here the handler runs on another thread, so it is fenced.
    InterruptsOff off(hardware_);
    record.base = base;
  }

  const std::uint8_t mask = hardware_.inByte(kControllerMask);
  hardware_.outByte(kControllerMask, static_cast<std::uint8_t>(mask & ~line.maskBit));
}

void PcPortDriver::sendByte(int portNumber, std::uint8_t byte) {
  const PortRecord& record = recordOf(portNumber);
  const std::uint16_t base = record.base;
  handshake(record, base);
  while ((hardware_.inByte(port(base, kLineStatus)) & kHoldingRegisterEmpty) == 0) {
    checkAbort();
    hardware_.idle();
  }
  hardware_.outByte(port(base, kData), byte);
}

void PcPortDriver::stop(int portNumber, bool keepDtr) {
  PortRecord& record = recordOf(portNumber);
  InterruptLine& line = *record.line;
  const std::uint16_t base = record.base;
  if (base == 0) return;  // never started, or stopped already

  // RTS and OUT2 drop in both cases; on a PC, OUT2 low cuts the UART off from its interrupt line.
  hardware_.outByte(port(base, kModemControl), keepDtr ? kDtr : 0x00);

  --line.useCount;
  if (line.useCount == 0) {
    // The line is masked before the old vector returns, so a late interrupt cannot enter a routine
    // that knows nothing of this port.
    const std::uint8_t mask = hardware_.inByte(kControllerMask);
    hardware_.outByte(kControllerMask, static_cast<std::uint8_t>(mask | line.maskBit));
    InterruptsOff off(hardware_);
    hardware_.writeVector(line.vectorNumber, line.savedVector);
  }

  // The handler tests base and then uses sink, so both change while it cannot run.
  InterruptsOff off(hardware_);
  record.base = 0;
  record.sink = nullptr;
}

int PcPortDriver::arrivalDescriptor(int portNumber) const {
  return arrivals_.descriptor(portNumber);
}

void PcPortDriver::clearArrival(int portNumber) {
  arrivals_.clear(portNumber);
}

void PcPortDriver::abortWaits() {
  // Set before the wake-up, or the woken loop could find the flag still false and go idle again.
  // Nothing in the class resets it, so later waits throw as well.
  aborted_ = true;
  hardware_.wakeIdle();
}

PortRecord& PcPortDriver::recordOf(int portNumber) {
  return ports_.at(static_cast<std::size_t>(portNumber - 1));
}

// Entered through the line's vector with interrupts disabled; they stay disabled until it
// returns.
void PcPortDriver::serviceLine(InterruptLine& line) {
  for (const int portNumber : line.ports) {
    PortRecord& record = ports_[static_cast<std::size_t>(portNumber - 1)];
    const std::uint16_t base = record.base;
    if (base == 0) continue;
    bool handed = false;
    while ((hardware_.inByte(port(base, kInterruptId)) & kNoInterruptPending) == 0) {
      // Status is read before data, because its error bits describe the character that the data
      // read takes away.
      const std::uint8_t status = hardware_.inByte(port(base, kLineStatus));
      const std::uint8_t byte = hardware_.inByte(port(base, kData));
      const auto errors = static_cast<std::uint8_t>(status & lineErrors::kAny);
      record.sink->storeReceivedByte(byte, errors);
      handed = true;
      // The sink has the byte and its error bits either way. The first undamaged character ends
      // the inner loop unread and is left for the outer one.
      if (dropsForLineError(errors, record.parityErrors)) {
        // Characters that came in damaged behind the dropped one go the same way.
        while ((hardware_.inByte(port(base, kLineStatus)) & lineErrors::kAny) != 0) {
          hardware_.inByte(port(base, kData));
        }
      }
    }
    if (handed) arrivals_.notify(portNumber);
  }
  // Sent once, after both ports; until then the controller holds back this line and those of lower
  // priority.
  hardware_.outByte(kControllerCommand, kEndOfInterrupt);
}

void PcPortDriver::handshake(const PortRecord& record, std::uint16_t base) {
  hardware_.outByte(port(base, kModemControl), record.modemControl);
  // The | 1 guarantees a read even for a time-out under 50 ms. 1000 ms makes 20 | 1 = 21 reads,
  // one per timer tick, so about 1.1 seconds before the failure.
  const int reads = (record.handshakeTimeoutMs / 50) | 1;
  for (int i = 0; i < reads; ++i) {
    const std::uint8_t status = hardware_.inByte(port(base, kModemStatus));
    if ((status & record.requiredLines) == record.requiredLines) return;
    waitForTickChange();
  }
  throw Failure(ErrorNumber::DeviceTimeout);
}

// Compares for inequality, not order, so the word's wrap from 0xFFFF to 0 counts as a change.
void PcPortDriver::waitForTickChange() {
  const std::uint16_t tick = hardware_.biosWord(kTickWord);
  while (hardware_.biosWord(kTickWord) == tick) {
    checkAbort();
    hardware_.idle();
  }
}

void PcPortDriver::checkAbort() const {
  if (aborted_) throw StopRequested();
}

}  // namespace vorlix
