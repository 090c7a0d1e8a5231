#pragma once
// An in-memory PortDriver for tests: says which ports exist, records every call and every byte
// sent, and lets a test play the far end by handing bytes (with line errors) to the link's
// sink synchronously, from whatever thread calls receive(). Bytes that arrive while a port is
// not started wait "in the receiver" and are thrown away by the next start, as a real
// driver's drain does. arrivalDescriptor is -1: waiters poll.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Failure.h"
#include "serial/PortDriver.h"

namespace vorlix::testsupport {

class FakePortDriver : public PortDriver {
 public:
  FakePortDriver() {
    for (int port = 1; port <= 4; ++port) ports_[port];
  }

  // --- set-up ---
  void setPresent(int port, bool present) {
    std::lock_guard lock(mutex_);
    ports_.at(port).present = present;
  }
  // What readLatency tells for every port (none unless set).
  void setReadLatency(std::optional<std::chrono::nanoseconds> latency) {
    std::lock_guard lock(mutex_);
    readLatency_ = latency;
  }
  void failStartWith(int port, int number) {
    std::lock_guard lock(mutex_);
    ports_.at(port).startFailure = number;
  }
  void failSendWith(int port, int number) {
    std::lock_guard lock(mutex_);
    ports_.at(port).sendFailure = number;
  }
  void failStopWith(int port, int number) {
    std::lock_guard lock(mutex_);
    ports_.at(port).stopFailure = number;
  }
  // Called after each byte is recorded as sent (a test may answer it, e.g. with XOFF).
  void onSend(std::function<void(int port, std::uint8_t byte)> hook) {
    std::lock_guard lock(mutex_);
    sendHook_ = std::move(hook);
  }

  // --- the far end ---
  void receive(int port, std::uint8_t byte, std::uint8_t lineErrors = 0) {
    ReceiveSink* sink = nullptr;
    {
      std::lock_guard lock(mutex_);
      Port& p = ports_.at(port);
      if (!p.started) {
        p.heldByReceiver.push_back(static_cast<char>(byte));
        return;
      }
      sink = p.sink;
    }
    sink->storeReceivedByte(byte, lineErrors);
  }
  void receive(int port, const std::string& bytes) {
    for (char c : bytes) receive(port, static_cast<std::uint8_t>(c));
  }
  void endReception(int port) {
    ReceiveSink* sink = nullptr;
    {
      std::lock_guard lock(mutex_);
      sink = ports_.at(port).started ? ports_.at(port).sink : nullptr;
    }
    if (sink != nullptr) sink->receptionEnded();
  }

  // --- what happened ---
  std::string sent(int port) const {
    std::lock_guard lock(mutex_);
    return ports_.at(port).sent;
  }
  bool started(int port) const {
    std::lock_guard lock(mutex_);
    return ports_.at(port).started;
  }
  std::optional<LinkSettings> startedWith(int port) const {
    std::lock_guard lock(mutex_);
    return ports_.at(port).startedWith;
  }
  std::optional<bool> lastStopKeptDtr(int port) const {
    std::lock_guard lock(mutex_);
    return ports_.at(port).lastStopKeptDtr;
  }
  // Every call in order, e.g. "hasPort 3", "start 1", "send 1 65", "stop 1", "abort".
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // --- PortDriver ---
  bool hasPort(int port) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("hasPort " + std::to_string(port));
    auto found = ports_.find(port);
    return found != ports_.end() && found->second.present;
  }
  void start(int port, const LinkSettings& settings, ReceiveSink& sink) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("start " + std::to_string(port));
    Port& p = ports_.at(port);
    if (p.started) throw Failure(ErrorNumber::FileAlreadyOpen);
    if (p.startFailure != 0) throw Failure(static_cast<ErrorNumber>(p.startFailure));
    p.heldByReceiver.clear();
    p.started = true;
    p.sink = &sink;
    p.startedWith = settings;
  }
  void sendByte(int port, std::uint8_t byte) override {
    std::function<void(int, std::uint8_t)> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("send " + std::to_string(port) + " " + std::to_string(byte));
      Port& p = ports_.at(port);
      if (!p.started) throw Failure(ErrorNumber::DeviceIoError);
      if (p.sendFailure != 0) throw Failure(static_cast<ErrorNumber>(p.sendFailure));
      p.sent.push_back(static_cast<char>(byte));
      hook = sendHook_;
    }
    if (hook) hook(port, byte);
  }
  void stop(int port, bool keepDtr) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("stop " + std::to_string(port));
    Port& p = ports_.at(port);
    p.started = false;
    p.sink = nullptr;
    p.lastStopKeptDtr = keepDtr;
    if (p.stopFailure != 0) throw Failure(static_cast<ErrorNumber>(p.stopFailure));
  }
  int arrivalDescriptor(int) const override { return -1; }
  void clearArrival(int) override {}
  void abortWaits() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("abort");
  }
  std::optional<std::chrono::nanoseconds> readLatency(int) const override {
    std::lock_guard lock(mutex_);
    return readLatency_;
  }

 private:
  struct Port {
    bool present = true;
    bool started = false;
    ReceiveSink* sink = nullptr;
    std::optional<LinkSettings> startedWith;
    std::optional<bool> lastStopKeptDtr;
    std::string sent;
    std::string heldByReceiver;
    int startFailure = 0;
    int sendFailure = 0;
    int stopFailure = 0;
  };

  mutable std::mutex mutex_;
  std::map<int, Port> ports_;
  std::vector<std::string> calls_;
  std::function<void(int, std::uint8_t)> sendHook_;
  std::optional<std::chrono::nanoseconds> readLatency_;
};

}  // namespace vorlix::testsupport
