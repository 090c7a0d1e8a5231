/*
 * Keeps a UART's registers and both directions of its line in step with the machine's clock.
 * Register reads and writes first bring the line up to `now` through advanceTo(), which hands
 * finished characters to the line side and takes arriving ones from it, and then work on the state
 * that leaves. No interrupt request is stored as such: identification() derives it from the enable
 * bits and the standing conditions. A held transmitter waits for lineChanged() and a held receiver
 * for releaseHold(), since time alone moves neither.
 */
#include "serial/pc/machine/Uart8250.h"

#include <algorithm>

#include "core/LineErrors.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kOut2 = 0x08;

constexpr std::uint8_t kEnableReceived = 0x01;
constexpr std::uint8_t kEnableHoldingEmpty = 0x02;
constexpr std::uint8_t kEnableLineStatus = 0x04;
constexpr std::uint8_t kEnableModemStatus = 0x08;

constexpr std::uint8_t kNoInterrupt = 0x01;
constexpr std::uint8_t kLineStatusInterrupt = 0x06;
constexpr std::uint8_t kReceivedInterrupt = 0x04;
constexpr std::uint8_t kHoldingEmptyInterrupt = 0x02;
constexpr std::uint8_t kModemStatusInterrupt = 0x00;

constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kHoldingEmpty = 0x20;
constexpr std::uint8_t kTransmitterEmpty = 0x40;

constexpr long long kNanosPerSecond = 1'000'000'000;
constexpr long long kDivisorClock = 115'200;

}  // namespace

Uart8250::Uart8250(LineSide& line, UartTiming timing) : line_(line), timing_(timing) {}

std::uint16_t Uart8250::divisor() const {
  return static_cast<std::uint16_t>(divisorLow_ | (divisorHigh_ << 8));
}

std::uint8_t Uart8250::dataMask() const {
  // The two length bits select 5 to 8 data bits: 0 shifts by 3 and leaves 0x1F, 3 leaves 0xFF.
  return static_cast<std::uint8_t>(0xFF >> (3 - (lineControl_ & 0x03)));
}

Uart8250::Nanos Uart8250::characterTime() const {
  const int dataBits = 5 + (lineControl_ & 0x03);
  const int parityBits = (lineControl_ & 0x08) != 0 ? 1 : 0;
  // Counted in half bits: five data bits with the stop-bit flag give one and a half stop bits.
  int stopHalfBits = 2;
  if ((lineControl_ & 0x04) != 0) stopHalfBits = dataBits == 5 ? 3 : 4;
  // Eight data bits, no parity and one stop bit make 2 * 9 + 2 = 20 half bits; with divisor 12
  // that is 20 * 12 * 1,000,000,000 / 230,400 = 1,041,666 ns.
  const long long halfBits = 2 * (1 + dataBits + parityBits) + stopHalfBits;
  const long long ticks = divisor() == 0 ? 65536 : divisor();
  return halfBits * ticks * kNanosPerSecond / (2 * kDivisorClock);
}

std::uint8_t Uart8250::identification() const {
  // The order is the priority. Only the first standing condition is reported, so a lower one shows
  // up once those above it have been cleared.
  if ((interruptEnable_ & kEnableLineStatus) != 0 && errors_ != 0) return kLineStatusInterrupt;
  if ((interruptEnable_ & kEnableReceived) != 0 && dataReady_) return kReceivedInterrupt;
  if ((interruptEnable_ & kEnableHoldingEmpty) != 0 && holdingEmptyInterrupt_) {
    return kHoldingEmptyInterrupt;
  }
  if ((interruptEnable_ & kEnableModemStatus) != 0 && modemDeltas_ != 0) {
    return kModemStatusInterrupt;
  }
  return kNoInterrupt;
}

std::uint8_t Uart8250::lineStatus() const {
  std::uint8_t status = errors_;
  if (dataReady_) status |= kDataReady;
  if (!holding_) status |= kHoldingEmpty;
  if (transmitterEmpty()) status |= kTransmitterEmpty;
  return status;
}

bool Uart8250::interruptOutput() const {
  return (modemControl_ & kOut2) != 0 && identification() != kNoInterrupt;
}

std::uint8_t Uart8250::read(int offset, Nanos now) {
  advanceTo(now);
  const bool dlab = (lineControl_ & kDlab) != 0;
  switch (offset) {
    case kData: {
      if (dlab) return divisorLow_;
      const std::uint8_t byte = receiveBuffer_;
      // The byte was copied out first because, without receive line time, freeing the buffer lets
      // the second advanceTo() put the next character into it at once.
      dataReady_ = false;
      advanceTo(now);
      return byte;
    }
    case kInterruptEnable:
      return dlab ? divisorHigh_ : interruptEnable_;
    case kInterruptId: {
      const std::uint8_t id = identification();
      // Reading clears this condition only when it is the one reported; hidden behind received
      // data, it survives for a later read.
      if (id == kHoldingEmptyInterrupt) holdingEmptyInterrupt_ = false;
      return id;
    }
    case kLineControl:
      return lineControl_;
    case kModemControl:
      return modemControl_;
    case kLineStatus: {
      const std::uint8_t status = lineStatus();
      errors_ = 0;
      return status;
    }
    case kModemStatus: {
      // Picks up changes the listener has not reported yet, so that clearing the deltas below
      // loses none of them.
      refreshModemStatus();
      const std::uint8_t status = static_cast<std::uint8_t>(modemLines_ | modemDeltas_);
      modemDeltas_ = 0;
      return status;
    }
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart8250::write(int offset, std::uint8_t value, Nanos now) {
  advanceTo(now);
  const bool dlab = (lineControl_ & kDlab) != 0;
  switch (offset) {
    case kData:
      if (dlab) {
        divisorLow_ = value;
      } else {
        writeHolding(value, now);
      }
      break;
    case kInterruptEnable:
      if (dlab) {
        divisorHigh_ = value;
      } else {
        interruptEnable_ = static_cast<std::uint8_t>(value & 0x0F);
        // Enabling the holding-register interrupt while it is empty raises it at once.
        if ((value & kEnableHoldingEmpty) != 0 && !holding_) holdingEmptyInterrupt_ = true;
      }
      break;
    case kLineControl:
      lineControl_ = value;
      reportFormat();
      break;
    case kModemControl:
      modemControl_ = static_cast<std::uint8_t>(value & 0x1F);
      line_.setModemControl(modemControl_);
      break;
    case kScratch:
      scratch_ = value;
      break;
    default:
      break;  // interrupt identification (no FIFO control), line and modem status: read only
  }
  // Lets the effects of the write happen within the same call: without transmit line time, a
  // character just written goes to the line here.
  advanceTo(now);
}

void Uart8250::reportFormat() {
  // While DLAB is set the divisor may be half written, so the line side hears of it only when a
  // line control write clears the bit.
  if ((lineControl_ & kDlab) != 0) return;
  const std::uint8_t format = lineControl_;
  if (reportedDivisor_ == divisor() && reportedLineControl_ == format) return;
  reportedDivisor_ = divisor();
  reportedLineControl_ = format;
  line_.setFormat(divisor(), format);
}

void Uart8250::writeHolding(std::uint8_t value, Nanos now) {
  // Cleared for the filled register, then set again below if the character moves straight on to an
  // idle shift register and leaves the holding register empty.
  holdingEmptyInterrupt_ = false;
  const auto byte = static_cast<std::uint8_t>(value & dataMask());
  if (!shifting_) {
    shifting_ = byte;
    held_ = false;
    shiftDone_ = now + (timing_.transmit ? characterTime() : 0);
    holdingEmptyInterrupt_ = true;
  } else {
    holding_ = byte;  // a second write before the register empties replaces the first
  }
}

void Uart8250::advanceTo(Nanos now) {
  advanceTransmitter(now);
  advanceReceiver(now);
}

void Uart8250::advanceTransmitter(Nanos now) {
  while (shifting_ && !held_ && shiftDone_ <= now) {
    // A refused character stays in the shift register, and the one behind it stays in the holding
    // register, until lineChanged() tries again.
    if (!line_.transmit(*shifting_)) {
      held_ = true;
      return;
    }
    const Nanos done = shiftDone_;
    shifting_.reset();
    if (holding_) {
      shifting_ = holding_;
      holding_.reset();
      // Counted from the end of the previous frame, not from `now`, so a late call does not
      // stretch the line's pace.
      shiftDone_ = done + (timing_.transmit ? characterTime() : 0);
      holdingEmptyInterrupt_ = true;
    }
  }
}

void Uart8250::advanceReceiver(Nanos now) {
  // A character waiting on the line when the previous one completes follows it back to back;
  // one that finds the receiver idle starts now.
  Nanos start = std::max(receiverFree_, now);
  for (;;) {
    if (arriving_) {
      // A character still on its way or held back stops the loop, so no further one is taken from
      // the line meanwhile.
      if (receiverHeld_ || arrivalDone_ > now) return;
      // The CPU has not yet taken the interrupt for an earlier character; completing this one
      // could overrun the buffer through no fault of the handler.
      if (holdOnRequest_ && owedSince_) {
        receiverHeld_ = true;
        return;
      }
      // Sampled before complete() so that only a character that newly raises the output starts a
      // debt. If the request already stood, for instance for a modem change, this character adds
      // none.
      const bool wasRequesting = interruptOutput();
      complete(*arriving_);
      receiverFree_ = arrivalDone_;
      start = arrivalDone_;
      arriving_.reset();
      if (holdOnRequest_ && !wasRequesting && interruptOutput()) owedSince_ = receiverFree_;
    }
    // Without line time an unread byte keeps the next character waiting on the line side, so
    // pacing comes from the program's reads.
    if (!timing_.receive && dataReady_) return;
    const std::optional<LineSymbol> next = line_.receive();
    if (!next) return;
    if (!timing_.receive) {
      complete(*next);
      return;
    }
    arriving_ = next;
    arrivalDone_ = start + characterTime();
  }
}

void Uart8250::releaseHold(Nanos now) {
  if (arriving_ && owedSince_) {
    // The handler is entered now: it gets at least half a character time before the next one
    // completes, however late the host let it in.
    arrivalDone_ = std::max(arrivalDone_, now + characterTime() / 2);
  }
  // Nothing completes here: the character enters the buffer at a later advanceTo(), once
  // arrivalDone_ has been reached.
  receiverHeld_ = false;
  owedSince_.reset();
}

void Uart8250::complete(const LineSymbol& symbol) {
  // The unread byte is overwritten by the new one, and the overrun bit is the only trace of it.
  if (dataReady_) errors_ |= lineErrors::kOverrun;
  receiveBuffer_ = static_cast<std::uint8_t>(symbol.byte & dataMask());
  dataReady_ = true;
  errors_ |= static_cast<std::uint8_t>(symbol.errors & lineErrors::kAny);
}

void Uart8250::lineChanged(Nanos now) {
  if (held_) {
    // The line may take the held character now; its frame has already gone by.
    held_ = false;
    // A character behind it then starts its frame from now, not from the time the refused one was
    // due.
    shiftDone_ = now;
  }
  refreshModemStatus();
  advanceTo(now);
}

void Uart8250::refreshModemStatus() {
  const std::uint8_t lines = static_cast<std::uint8_t>(line_.modemStatus() & 0xF0);
  const std::uint8_t changed = static_cast<std::uint8_t>(lines ^ modemLines_);
  if ((changed & 0x10) != 0) modemDeltas_ |= 0x01;                         // CTS
  if ((changed & 0x20) != 0) modemDeltas_ |= 0x02;                         // DSR
  if ((changed & 0x40) != 0 && (lines & 0x40) == 0) modemDeltas_ |= 0x04;  // RI ended
  if ((changed & 0x80) != 0) modemDeltas_ |= 0x08;                         // DCD
  modemLines_ = lines;
}

std::optional<Uart8250::Nanos> Uart8250::nextEvent() const {
  std::optional<Nanos> next;
  // Held characters have no due time and are left out; otherwise the caller would be given a
  // moment already past, over and over.
  if (arriving_ && !receiverHeld_) next = arrivalDone_;
  if (shifting_ && !held_) next = next ? std::min(*next, shiftDone_) : shiftDone_;
  return next;
}

}  // namespace vorlix
