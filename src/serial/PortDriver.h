#pragma once
// The serial hardware beneath the link. One driver serves COM1 to COM4; every operation names
// its port. Received bytes reach the link through ReceiveSink, from the driver's own
// reception context (a thread, or the emulated PC's interrupt), in arrival order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/LineErrors.h"
#include "serial/LinkSettings.h"

namespace vorlix {

// The link's receive buffer holds this many bytes; a driver whose device buffers more may leave
// the rest there while the buffer is full.
inline constexpr std::int32_t kReceiveBufferSize = 1024;

class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // Never waits, never allocates.
  virtual void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) = 0;
  // The driver's reception context has ended on its own (the device went away).
  virtual void receptionEnded() = 0;
  // How many more bytes the sink can store now (a driver whose device buffers bytes may leave
  // them there while the sink is full).
  virtual std::int32_t roomLeft() const { return std::numeric_limits<std::int32_t>::max(); }
};

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // Whether the machine has this port; touches no hardware state.
  virtual bool hasPort(int portNumber) = 0;
  // Programs the port, waits for the required lines (Failure 24), drains the receiver, then
  // hands every received byte to `sink` until stop(). Other failures carry their numbers
  // (for example 55 when another program holds the port, 75 when it may not be opened).
  virtual void start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) = 0;
  // Checks the required lines (Failure 24), waits until the transmitter can take a byte,
  // hands it over. Failure 57 when the device has gone away.
  virtual void sendByte(int portNumber, std::uint8_t byte) = 0;
  // A few bytes handed over at one moment, as a UART takes one into its shift register and the
  // next into its holding register (a FIFO more); the same failures.
  virtual void sendBytes(int portNumber, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sendByte(portNumber, bytes[i]);
  }
  // Ends reception and lowers the modem-control lines; DTR stays raised with keepDtr. Never
  // fails, never blocks on output held back by the far end.
  virtual void stop(int portNumber, bool keepDtr) = 0;
  // A descriptor that turns readable after bytes were handed to the sink of `portNumber`, and
  // after its reception ended (an eventfd the waiter reads to reset); -1 when the driver has
  // none.
  virtual int arrivalDescriptor(int portNumber) const = 0;
  // Resets that descriptor (reads the eventfd) before the waiter checks for bytes again.
  virtual void clearArrival(int portNumber) = 0;
  // Makes a wait inside sendByte give up at once by throwing StopRequested.
  virtual void abortWaits() = 0;
  // How late, at most, the started port passes on what the far end sends, where the device
  // tells; none where it does not.
  virtual std::optional<std::chrono::nanoseconds> readLatency(int portNumber) const {
    (void)portNumber;
    return std::nullopt;
  }
};

}  // namespace vorlix
