/*
 * Adapts TtyDevice and ReceptionThread to the cable interface. The reader delivers bytes through
 * storeReceivedByte into a queue that receive empties, and the listener is told through the
 * reader's hooks; writes and modem lines go straight to the device. io_ guards the device and
 * settings, input_ the queue, with io_ taken first where both are held. The listener and gone
 * handler are called with neither held.
 */
#include "serial/pc/cables/TtyLine.h"

#include <sys/stat.h>

#include <chrono>
#include <utility>

#include "core/Failure.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kDtr = 0x01;
constexpr std::uint8_t kRts = 0x02;
constexpr std::uint8_t kAllLinesPresent = lines::kCts | lines::kDsr | lines::kDcd;
constexpr long kDivisorClock = 115200;
// The UART takes what has arrived at its own pace; bytes wait in the kernel until it does.
constexpr auto kHoldForever = std::chrono::hours(24 * 365);

// Turns a UART divisor and line control byte into a tty format: divisor 12 with 0x1A gives 9600, 7
// data bits, 1 stop bit and even parity.
TtyFormat formatOf(std::uint16_t divisor, std::uint8_t lineControl) {
  TtyFormat format;
  // Zero is passed on as speed 0, which avoids a division by zero.
  format.speed = divisor == 0 ? 0 : kDivisorClock / divisor;
  format.dataBits = 5 + (lineControl & 0x03);
  format.stopBits = (lineControl & 0x04) != 0 ? 2 : 1;
  if ((lineControl & 0x08) == 0) {
    format.parity = Parity::None;
  } else if ((lineControl & 0x20) != 0) {
    format.parity = (lineControl & 0x10) != 0 ? Parity::Space : Parity::Mark;
  } else {
    format.parity = (lineControl & 0x10) != 0 ? Parity::Even : Parity::Odd;
  }
  return format;
}

}  // namespace

bool isCharacterDevice(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

TtyLine::TtyLine(std::string path, SystemFolders roots)
    : path_(std::move(path)), roots_(std::move(roots)) {}

TtyLine::~TtyLine() {
  // Ends the reader while the object is still whole, since the reader calls its virtual methods.
  disconnect();
}

void TtyLine::connect() {
  {
    std::lock_guard lock(io_);
    if (device_ && !gone_) return;
  }
  // Runs without io_, which disconnect locks itself.
  disconnect();  // a device that went away is opened afresh
  std::lock_guard lock(io_);
  auto device = std::make_unique<TtyDevice>(path_, roots_);
  device_ = std::move(device);
  gone_ = false;
  try {
    applyFormatLocked();
  } catch (...) {
    // connected() tests this pointer, so a failed set-up must not leave it filled.
    device_.reset();
    throw;
  }
  // What arrived while unplugged is gone; what an earlier session sent may still be on its way.
  device_->flushInput();
  applyModemControlLocked();
  {
    std::lock_guard input(input_);
    incoming_.clear();
  }
  // Started last: it may store bytes at once, so the device must be configured and the old queue
  // emptied before.
  reader_ = std::make_unique<ReceptionThread>(
      *device_, static_cast<ReceiveSink&>(*this), kHoldForever,
      ReceptionThread::Hooks{[this] { tellListener(); }, [this] { tellListener(); }},
      (lineControl_ & 0x08) != 0);
}

void TtyLine::disconnect() {
  // The reader's hooks reach the UART, which calls back in here: it ends outside the lock.
  std::unique_ptr<ReceptionThread> reader;
  {
    std::lock_guard lock(io_);
    reader = std::move(reader_);
  }
  // The reader works on *device_, so it ends before the device is destroyed.
  reader.reset();
  std::lock_guard lock(io_);
  device_.reset();
  std::lock_guard input(input_);
  incoming_.clear();
}

bool TtyLine::gone() const {
  std::lock_guard lock(io_);
  return gone_;
}

void TtyLine::setGoneHandler(std::function<void()> handler) {
  std::lock_guard lock(goneMutex_);
  goneHandler_ = std::move(handler);
}

bool TtyLine::connected() const {
  std::lock_guard lock(io_);
  return device_ != nullptr;
}

// Waits for a lineChanged call in progress; a listener must not call it from there.
void TtyLine::setListener(LineListener* listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = listener;
}

std::optional<LineSymbol> TtyLine::receive() {
  std::lock_guard input(input_);
  if (incoming_.empty()) return std::nullopt;
  const LineSymbol symbol = incoming_.front();
  incoming_.pop_front();
  return symbol;
}

// False leaves the byte with the caller, to be offered again. A failed write marks the device gone
// and reports the byte as taken, so the UART is not held up.
bool TtyLine::transmit(std::uint8_t byte) {
  std::lock_guard lock(io_);
  if (!device_ || gone_) return true;  // unplugged: the character goes nowhere
  try {
    if (device_->writeByte(byte)) return true;
  } catch (const Failure&) {
    gone_ = true;
    return true;
  }
  reader_->watchWritable();
  return false;
}

void TtyLine::setModemControl(std::uint8_t modemControl) {
  std::lock_guard lock(io_);
  modemControl_ = modemControl;
  if (device_) applyModemControlLocked();
}

std::uint8_t TtyLine::modemStatus() {
  std::lock_guard lock(io_);
  if (!device_ || gone_) return 0;
  try {
    // No value means the device has no modem lines, so they read as present; a failure reads as
    // all lines down.
    return device_->modemStatus().value_or(kAllLinesPresent);
  } catch (const Failure&) {
    return 0;
  }
}

void TtyLine::setFormat(std::uint16_t divisor, std::uint8_t lineControl) {
  std::lock_guard lock(io_);
  divisor_ = divisor;
  lineControl_ = lineControl;
  // The reader was given the parity setting when it was made, so a change has to be passed on.
  if (reader_) reader_->setParityEnabled((lineControl & 0x08) != 0);
  if (!device_) return;
  try {
    applyFormatLocked();
  } catch (const Failure&) {
    // The device keeps its previous format; the emulated UART cannot report this.
  }
  applyModemControlLocked();
}

// The caller holds io_ and has checked that device_ is set.
void TtyLine::applyFormatLocked() {
  device_->configure(formatOf(divisor_, lineControl_), true);
}

void TtyLine::applyModemControlLocked() {
  try {
    device_->setModemLines((modemControl_ & kDtr) != 0, (modemControl_ & kRts) != 0);
  } catch (const Failure&) {
    // A device that went away says so through its reader.
  }
}

void TtyLine::storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) {
  std::lock_guard input(input_);
  incoming_.push_back(LineSymbol{byte, lineErrors});
}

// io_ is released before the listener is told, as it may call modemStatus or transmit, which lock
// it. goneMutex_ stays held through the handler, so setGoneHandler waits for it to finish.
void TtyLine::receptionEnded() {
  {
    std::lock_guard lock(io_);
    gone_ = true;
  }
  tellListener();
  std::lock_guard lock(goneMutex_);
  if (goneHandler_) goneHandler_();
}

// Counts down from kReadAhead: with 60 symbols queued, 4 more fit.
std::int32_t TtyLine::roomLeft() const {
  std::lock_guard input(input_);
  return static_cast<std::int32_t>(kReadAhead - incoming_.size());
}

void TtyLine::tellListener() {
  std::lock_guard lock(listenerMutex_);
  if (listener_ != nullptr) listener_->lineChanged();
}

}  // namespace vorlix
