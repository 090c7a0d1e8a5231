#pragma once
// Test support: the Linux tty driver on two pseudo-terminals (COM1, COM2); COM3 and COM4
// name nonexistent paths. The far ends cannot make line errors.
#include <memory>

#include "serial/LinkBench.h"
#include "serial/PtyPair.h"
#include "serial/posix/PosixPortDriver.h"

namespace vorlix::testing {

class PtyLinkBench : public LinkBench {
 public:
  PtyLinkBench() {
    ports_.set(1, ends_[0].pty.slavePath());
    ports_.set(2, ends_[1].pty.slavePath());
    driver_ = std::make_unique<PosixPortDriver>(ports_.lookup());
  }
  ~PtyLinkBench() override { driver_.reset(); }

  PortDriver& driver() override { return *driver_; }
  FarEnd& farEnd(int port) override { return ends_[port - 1]; }
  bool makesLineErrors() const override { return false; }

 private:
  class PtyEnd : public FarEnd {
   public:
    void send(const std::string& bytes) override { pty.writeFar(bytes); }
    void sendWhileClosed(const std::string& bytes) override {
      pty.writeFar(bytes);
      pty.waitUntilWaitingAtPort(static_cast<int>(bytes.size()));
    }
    void sendWithErrors(std::uint8_t, std::uint8_t) override {}
    std::string collect(std::size_t count) override { return pty.readFar(count); }
    std::string collectRest() override {
      return pty.readFarUntilQuiet(std::chrono::milliseconds(100));
    }
    void goAway() override { pty.closeFarEnd(); }

    PtyPair pty;
  };

  PtyEnd ends_[2];
  TestPorts ports_;
  std::unique_ptr<PosixPortDriver> driver_;
};

}  // namespace vorlix::testing
