#pragma once
// The PortDriver for PC serial hardware: 8250/16450 UARTs at the addresses the BIOS lists,
// reception by interrupt (IRQ4 for COM1 and COM3, IRQ3 for COM2 and COM4, one handler per line
// serving both of its ports), transmission by polling. A line's handler is in its vector while a
// port on it is open; the previous vector is put back when the last one closes.
//
// Failures: start 24 when the required modem-status lines are still missing after the
// handshake time-out (then nothing stays installed), 64 for a speed the divisor cannot express;
// sendByte 24 likewise. A wait in sendByte throws StopRequested after abortWaits(). hasPort and
// stop never fail.
#include <array>
#include <atomic>
#include <cstdint>

#include "serial/PortDriver.h"
#include "serial/pc/driver/ArrivalNotifier.h"
#include "serial/pc/driver/PcHardware.h"

namespace vorlix {

struct InterruptLine {
  std::uint8_t maskBit = 0;  // in the interrupt controller's mask register
  int vectorNumber = 0;
  std::array<int, 2> ports{};  // port numbers, the lower first
  InterruptVector handler;
  InterruptVector savedVector;
  int useCount = 0;  // open ports on the line
};

struct PortRecord {
  std::uint16_t base = 0;  // 0 while the port is closed
  InterruptLine* line = nullptr;
  ReceiveSink* sink = nullptr;
  std::uint8_t requiredLines = 0;  // modem-status bits
  std::uint8_t modemControl = 0;
  std::uint16_t handshakeTimeoutMs = 0;
  bool parityErrors = false;
  bool keepDtr = false;
};

// Whether the link drops a byte that came with these line-status bits: a parity error is kept
// unless parity errors are reported; any other error drops it.
bool dropsForLineError(std::uint8_t lineStatusErrors, bool parityErrors);

class PcPortDriver : public PortDriver {
 public:
  // The addresses the driver uses for its handlers in the vector table.
  static constexpr std::uint32_t kHandlerSegment = 0x1000'0000;

  PcPortDriver(PcHardware& hardware, ArrivalNotifier& arrivals);
  // Stops any port still open, so that no vector is left pointing at this driver.
  ~PcPortDriver() override;
  PcPortDriver(const PcPortDriver&) = delete;
  PcPortDriver& operator=(const PcPortDriver&) = delete;

  bool hasPort(int portNumber) override;
  void start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) override;
  void sendByte(int portNumber, std::uint8_t byte) override;
  void stop(int portNumber, bool keepDtr) override;
  int arrivalDescriptor(int portNumber) const override;
  void clearArrival(int portNumber) override;
  void abortWaits() override;

 private:
  friend class PcPortDriverTestPeer;

  void serviceLine(InterruptLine& line);
  void handshake(const PortRecord& record, std::uint16_t base);
  void waitForTickChange();
  void checkAbort() const;
  PortRecord& recordOf(int portNumber);

  PcHardware& hardware_;
  std::array<InterruptLine, 2> lines_;  // IRQ4, IRQ3
  std::array<PortRecord, 4> ports_;
  ArrivalNotifier& arrivals_;
  std::atomic<bool> aborted_{false};
};

}  // namespace vorlix
