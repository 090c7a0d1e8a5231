#pragma once
// The serial link: one COM port as a plain two-way byte pipe, a numbered channel. From open to
// close the driver stores every arriving byte in a 1024-byte ring (receiveBuffer) from its
// own reception context; the program reads it. Line errors and overflow are reported once, by
// the next read of one byte or more (pendingError 57 or 69).
//
// Failures: open 68 (no such port), 55 (channel or port already open), 7, 64 (spec), 24, and
// the driver's own (75 when the device may not be opened); readBytes 57, 69, 5 (n < 0),
// 15 (n > 32750); writeBytes 24, 57 (the device went away). close never fails.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/Channel.h"
#include "core/ChannelList.h"
#include "core/ErrorNumber.h"
#include "core/Readiness.h"
#include "core/Text.h"
#include "serial/LinkSettings.h"
#include "serial/PortDriver.h"

namespace vorlix {

class SerialLink : public Channel, public ReceiveSink {
 public:
  static constexpr int kBufferSize = kReceiveBufferSize;
  static constexpr int kMaxRead = 32750;

  // Opens the port named in `spec` as channel `channel` of `channels` (the list owns it).
  static SerialLink& open(ChannelList& channels, PortDriver& driver, const Text& spec, int channel,
                          int recordLength);

  SerialLink(PortDriver& driver, const LinkSettings& settings);
  ~SerialLink() override;

  std::int32_t bytesWaiting() const;
  Text readBytes(int n);
  void writeBytes(const Text& bytes);
  void writeByte(std::uint8_t byte);
  // A few bytes at one moment (a UART's shift and holding registers).
  void writeAtOnce(const std::uint8_t* bytes, std::size_t count);
  // What the far end has sent, taken from the buffer without waiting (for a send, which gives
  // XOFF and XON their meaning). A failure pending is reported first, as a read reports it;
  // after abortWaits StopRequested.
  Text takeWaiting();
  // The same for a receive, which has no other read to learn from that the line has gone: once
  // the device has gone away and nothing waits, Failure 57, as a read then gets.
  Text takeReceived();
  // Returns once a byte or a failure waits, or at `until`. StopRequested after abortWaits;
  // Failure 57 when the device has gone away and nothing waits.
  void awaitArrival(std::chrono::steady_clock::time_point until);
  // Sleeps until `until`; StopRequested after abortWaits (at once, not at the end).
  void sleepUntil(std::chrono::steady_clock::time_point until);
  void close() override;

  // ReceiveSink, called by the driver's reception context. storeReceivedByte never
  // allocates and never waits for the program: it holds the link's mutex only for the few
  // steps of storing (a read holds it as briefly and never while it sleeps).
  void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) override;
  // The device went away: bytes already waiting are still read; a read that then finds the
  // buffer empty (or is waiting on it) fails with 57.
  void receptionEnded() override;
  std::int32_t roomLeft() const override { return kBufferSize - count_.load(); }

  // Ready when at least one byte is waiting, or something a take tells: a line error or an
  // overflow, or the device gone.
  Readiness& arrivals() { return arrivals_; }
  // Makes every blocking wait of this link (a read, a send) throw StopRequested, now and later.
  void abortWaits() override;

  const LinkSettings& settings() const { return settings_; }
  // How late, at most, the port passes on the far end's bytes, where its device tells.
  std::optional<std::chrono::nanoseconds> readLatency() const {
    return driver_.readLatency(settings_.portNumber);
  }

 private:
  friend class SerialLinkTestPeer;

  class Arrivals : public Readiness {
   public:
    explicit Arrivals(SerialLink& link) : link_(link) {}
    bool isReady() override;
    int wakeDescriptor() const override;
    void clearWake() override;

   private:
    SerialLink& link_;
  };

  // With the mutex held: throws the failure pending, if any.
  void reportPendingError();
  // With the mutex held: everything waiting.
  Text takeAll();

  PortDriver& driver_;
  LinkSettings settings_;
  bool started_ = false;
  std::array<std::uint8_t, kBufferSize> receiveBuffer_{};
  std::atomic<std::int32_t> count_{0};
  int readPosition_ = 0;
  std::optional<ErrorNumber> pendingError_;
  bool receptionEnded_ = false;
  std::atomic<bool> aborted_{false};  // read without the mutex by a sleep of the pace
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  Arrivals arrivals_{*this};
};

}  // namespace vorlix
