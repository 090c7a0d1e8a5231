#pragma once
// One 8250/16450 UART of the emulated PC, registers at base + 0 to 7: receive buffer and
// transmit holding register (divisor low byte while DLAB is set), interrupt enable (divisor high
// byte), interrupt identification, line control, modem control (OUT2 gates the interrupt
// output), line status, modem status, scratch. No FIFO, no loopback.
//
// Timing: with line time, a character takes its frame (start, data, parity and stop bits) at
// 115200 / divisor bit/s in each direction. Transmitting, the holding register passes a character
// to the shift register, which hands it to the line when its frame has gone by; receiving, a
// character not read before the next one completes is lost with an overrun. Without line time a
// character leaves at once, and the next received one enters only when the buffer is free.
//
// The machine may hold the receiver's line time while it owes the CPU this UART's interrupt:
// with holdOnRequest set, a character that completes while the request raised by an earlier one
// has not been taken waits, and releaseHold() (the interrupt taken) lets it complete no sooner
// than half a character time later. So the host's delay in entering the handler never costs an
// overrun; the handler's own time, a mask or disabled interrupts do.
// Plain state driven with the machine's time in nanoseconds; the machine serialises every call.
#include <cstdint>
#include <optional>

#include "serial/pc/machine/LineSide.h"

namespace vorlix {

struct UartTiming {
  bool transmit = false;
  bool receive = false;
};

class Uart8250 {
 public:
  using Nanos = std::int64_t;

  // Register offsets.
  static constexpr int kData = 0;
  static constexpr int kInterruptEnable = 1;
  static constexpr int kInterruptId = 2;
  static constexpr int kLineControl = 3;
  static constexpr int kModemControl = 4;
  static constexpr int kLineStatus = 5;
  static constexpr int kModemStatus = 6;
  static constexpr int kScratch = 7;

  Uart8250(LineSide& line, UartTiming timing);

  std::uint8_t read(int offset, Nanos now);
  void write(int offset, std::uint8_t value, Nanos now);

  // Moves the line on to `now`.
  void advanceTo(Nanos now);
  // The line side has news: characters, room to transmit, modem lines.
  void lineChanged(Nanos now);
  // When the line will next change by itself.
  std::optional<Nanos> nextEvent() const;

  void setHoldOnRequest(bool hold) { holdOnRequest_ = hold; }
  bool receiverHeld() const { return receiverHeld_; }
  void releaseHold(Nanos now);
  // The machine owes the CPU this UART's standing request from `since` on.
  void owe(Nanos since) {
    if (!owedSince_) owedSince_ = since;
  }

  // The request on the interrupt line: an enabled condition stands and OUT2 is set.
  bool interruptOutput() const;
  bool transmitterEmpty() const { return !holding_ && !shifting_; }
  // The shift register holds a character the line has not taken yet.
  bool transmitterHeld() const { return shifting_ && held_; }
  // How long one character takes on the line with the present divisor and format.
  Nanos characterTime() const;

 private:
  std::uint8_t identification() const;
  std::uint8_t lineStatus() const;
  std::uint16_t divisor() const;
  std::uint8_t dataMask() const;
  void writeHolding(std::uint8_t value, Nanos now);
  void advanceTransmitter(Nanos now);
  void advanceReceiver(Nanos now);
  void complete(const LineSymbol& symbol);
  void refreshModemStatus();
  void reportFormat();

  LineSide& line_;
  UartTiming timing_;

  std::uint8_t receiveBuffer_ = 0;
  bool dataReady_ = false;
  std::uint8_t errors_ = 0;  // line status bits 1 to 4, cleared when read
  std::optional<LineSymbol> arriving_;
  Nanos arrivalDone_ = 0;
  bool holdOnRequest_ = false;
  std::optional<Nanos> owedSince_;  // when the request not yet taken was raised
  bool receiverHeld_ = false;
  Nanos receiverFree_ = 0;

  std::optional<std::uint8_t> holding_;
  std::optional<std::uint8_t> shifting_;
  Nanos shiftDone_ = 0;
  bool held_ = false;
  bool holdingEmptyInterrupt_ = false;

  std::uint8_t interruptEnable_ = 0;
  std::uint8_t lineControl_ = 0;
  std::uint8_t modemControl_ = 0;
  std::uint8_t divisorLow_ = 0;
  std::uint8_t divisorHigh_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint8_t modemLines_ = 0;
  std::uint8_t modemDeltas_ = 0;
  std::optional<std::uint16_t> reportedDivisor_;
  std::optional<std::uint8_t> reportedLineControl_;
};

}  // namespace vorlix
