#pragma once
// Test support: a port driver together with the far ends of its lines, so that the link's
// behaviour tests (LinkBehaviourTests.h) run unchanged against every driver. A bench has
// COM1 and COM2 attached to far ends; COM3 and COM4 are missing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "serial/FakePortDriver.h"
#include "serial/PortDriver.h"

namespace vorlix::testsupport {

class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // The far end transmits (delivery may lag: tests wait on the link for it).
  virtual void send(const std::string& bytes) = 0;
  // Transmits while no link has the port open; returns once the port holds (or dropped) them.
  virtual void sendWhileClosed(const std::string& bytes) = 0;
  // One byte with line errors (lineErrors::k*); only where the bench makesLineErrors().
  virtual void sendWithErrors(std::uint8_t byte, std::uint8_t lineErrors) = 0;
  // What the program sent: waits (a few seconds at most) until `count` bytes came.
  virtual std::string collect(std::size_t count) = 0;
  // Anything more the program sent, after a short quiet time.
  virtual std::string collectRest() = 0;
  // The device goes away (a cable or adapter pulled out).
  virtual void goAway() = 0;
};

class LinkBench {
 public:
  virtual ~LinkBench() = default;
  virtual PortDriver& driver() = 0;
  virtual FarEnd& farEnd(int port) = 0;  // 1 or 2
  virtual bool makesLineErrors() const = 0;
};

struct BenchKind {
  std::string name;
  std::function<std::unique_ptr<LinkBench>()> make;
};
inline void PrintTo(const BenchKind& kind, std::ostream* os) {
  *os << kind.name;
}

// The in-memory bench: every far-end action reaches the link synchronously.
class FakeLinkBench : public LinkBench {
 public:
  FakeLinkBench() : ends_{FakeEnd(driver_, 1), FakeEnd(driver_, 2)} {
    driver_.setPresent(3, false);
    driver_.setPresent(4, false);
  }
  PortDriver& driver() override { return driver_; }
  FarEnd& farEnd(int port) override { return ends_[port - 1]; }
  bool makesLineErrors() const override { return true; }

 private:
  class FakeEnd : public FarEnd {
   public:
    FakeEnd(FakePortDriver& driver, int port) : driver_(driver), port_(port) {}
    void send(const std::string& bytes) override { driver_.receive(port_, bytes); }
    void sendWhileClosed(const std::string& bytes) override { driver_.receive(port_, bytes); }
    void sendWithErrors(std::uint8_t byte, std::uint8_t lineErrors) override {
      driver_.receive(port_, byte, lineErrors);
    }
    std::string collect(std::size_t count) override {
      std::string all = driver_.sent(port_);
      std::string got = all.substr(taken_, count);
      taken_ += got.size();
      return got;
    }
    std::string collectRest() override { return collect(std::string::npos); }
    void goAway() override { driver_.endReception(port_); }

   private:
    FakePortDriver& driver_;
    int port_;
    std::size_t taken_ = 0;
  };

  FakePortDriver driver_;
  FakeEnd ends_[2];
};

}  // namespace vorlix::testsupport
