#pragma once
// A cable from an emulated UART to a Linux serial device (a real port or a pseudo-terminal):
// a thin adapter over TtyDevice and ReceptionThread. connect() opens and claims the device as
// the Linux driver does, sets it raw at the UART's divisor and format, drives DTR and RTS from
// the UART's modem control and starts the reader; disconnect() ends it. While unplugged, what
// the UART sends is lost and nothing arrives. A device that hangs up leaves the line silent and
// calls the gone handler. A device without modem lines (a pseudo-terminal) reports CTS, DSR and
// DCD present.
//
// connect fails as TtyDevice's open does: 68 (gone, or no tty), 55 (held by another program),
// 75 (not permitted), 57.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "serial/PortDriver.h"
#include "serial/pc/cables/Cable.h"
#include "serial/tty/ReceptionThread.h"
#include "serial/tty/TtyDevice.h"

namespace vorlix {

// Whether `path` names an existing character device.
bool isCharacterDevice(const std::string& path);

class TtyLine : public Cable, private ReceiveSink {
 public:
  // `roots` says where the lock directories are.
  TtyLine(std::string path, SystemFolders roots);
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

  // ReceiveSink, for the reader.
  void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) override;
  void receptionEnded() override;
  std::int32_t roomLeft() const override;

  void applyFormatLocked();
  void applyModemControlLocked();
  void tellListener();

  const std::string path_;
  const SystemFolders roots_;

  mutable std::mutex io_;  // the device and the settings
  std::unique_ptr<TtyDevice> device_;
  bool gone_ = false;
  std::uint16_t divisor_ = 12;
  std::uint8_t lineControl_ = 0x03;
  std::uint8_t modemControl_ = 0;

  mutable std::mutex input_;
  std::deque<LineSymbol> incoming_;

  std::mutex listenerMutex_;
  LineListener* listener_ = nullptr;
  std::mutex goneMutex_;
  std::function<void()> goneHandler_;

  std::unique_ptr<ReceptionThread> reader_;  // runs only while device_ is open
};

}  // namespace vorlix
