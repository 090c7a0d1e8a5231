#pragma once
// A line side on a Linux serial device: the emulated UART's cable plugged into a real port or a
// pseudo-terminal. connect() opens the device (non-blocking, no controlling terminal, an
// exclusive flock), sets it raw at the UART's divisor and format with parity marking, drives
// DTR and RTS from the UART's modem control and starts a reader thread; disconnect() ends it.
// While unplugged, what the UART sends is lost and nothing arrives. A device that hangs up
// leaves the line silent and calls the gone handler. A device without modem lines (a
// pseudo-terminal) reports CTS, DSR and DCD present.
//
// connect fails with 68 when the device has gone, 55 when another program holds it, 75 when it
// may not be opened or is no terminal.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "serial/pc/Cable.h"
#include "serial/pc/MarkedInput.h"

namespace vorlix {

// Whether `path` names an existing character device.
bool isCharacterDevice(const std::string& path);

class TtyLine : public Cable {
 public:
  explicit TtyLine(std::string path);
  ~TtyLine() override;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  void connect() override;
  void disconnect() override;
  bool gone() const override;
  void setGoneHandler(std::function<void()> handler) override;
  bool connected() const;
  const std::string& path() const { return path_; }

  void setListener(LineListener* listener) override;
  std::optional<LineSymbol> receive() override;
  bool transmit(std::uint8_t byte) override;
  void setModemControl(std::uint8_t modemControl) override;
  std::uint8_t modemStatus() override;
  void setFormat(std::uint16_t divisor, std::uint8_t lineControl) override;

 private:
  static constexpr std::size_t kReadAhead = 64;

  void applyFormatLocked();
  void applyModemControlLocked();
  void readLoop();
  void wakeReader();
  void tellListener();

  const std::string path_;

  mutable std::mutex io_;  // the descriptor and the settings
  int fd_ = -1;
  int wakeFd_ = -1;
  bool gone_ = false;
  bool wantWrite_ = false;
  std::uint16_t divisor_ = 12;
  std::uint8_t lineControl_ = 0x03;
  std::uint8_t modemControl_ = 0;

  std::mutex input_;
  std::deque<LineSymbol> incoming_;
  MarkedInput marks_;
  bool stopping_ = false;

  std::mutex listenerMutex_;
  LineListener* listener_ = nullptr;
  std::mutex goneMutex_;
  std::function<void()> goneHandler_;

  std::thread reader_;
};

}  // namespace vorlix
