#pragma once
// A far end held in memory, for tests and benchmarks: it queues characters for the UART
// (with framing, parity, break or overrun when asked), collects what the UART transmits with
// the time it arrived, drives the modem-status lines and can refuse to take characters, like a
// far end that holds the line. It starts plugged in; unplugged, or after goAway(), what either
// side sends is lost. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "serial/pc/cables/Cable.h"

namespace vorlix {

class InMemoryLine : public Cable {
 public:
  using Clock = std::chrono::steady_clock;

  // The far end's side.
  void send(std::string_view bytes);
  void send(std::uint8_t byte, std::uint8_t errors);
  // All of them queued before the UART hears of any.
  void send(const std::vector<LineSymbol>& symbols);
  void sendBreak();
  void setModemLines(std::uint8_t status);
  void setAccepting(bool accepting);
  // The far device goes away: what was queued for the UART is lost.
  void goAway();

  std::vector<std::uint8_t> transmitted() const;
  std::vector<Clock::time_point> transmitTimes() const;
  // Waits until `count` characters have been transmitted in all; false after `limit`.
  bool waitForTransmitted(std::size_t count, std::chrono::milliseconds limit) const;
  std::size_t waitingForUart() const;
  std::uint8_t modemControl() const;
  std::uint16_t divisor() const;
  std::uint8_t lineControl() const;

  // Cable
  void connect() override;
  void disconnect() override;
  bool gone() const override;
  void setGoneHandler(std::function<void()> handler) override;
  bool connected() const;

  // LineSide
  void setListener(LineListener* listener) override;
  std::optional<LineSymbol> receive() override;
  bool transmit(std::uint8_t byte) override;
  void setModemControl(std::uint8_t modemControl) override;
  std::uint8_t modemStatus() override;
  void setFormat(std::uint16_t divisor, std::uint8_t lineControl) override;

 private:
  void tellListener();

  mutable std::mutex mutex_;
  mutable std::condition_variable transmittedChanged_;
  std::deque<LineSymbol> toUart_;
  std::vector<std::uint8_t> transmitted_;
  std::vector<Clock::time_point> transmitTimes_;
  bool accepting_ = true;
  std::uint8_t modemLines_ = 0;
  std::uint8_t modemControl_ = 0;
  std::uint16_t divisor_ = 0;
  std::uint8_t lineControl_ = 0;
  bool connected_ = true;
  bool gone_ = false;

  std::mutex listenerMutex_;
  LineListener* listener_ = nullptr;
  std::mutex goneMutex_;
  std::function<void()> goneHandler_;
};

}  // namespace vorlix
