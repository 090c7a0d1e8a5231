#pragma once
// laptop-sim's loading laptop on a send's virtual time: what the sender hands the fake driver
// goes onto the modelled line at that moment, and the laptop's XOFF and XON come back into the
// link when the time reaches them (its adapter's latency included).
#include <algorithm>
#include <optional>
#include <string>

#include "laptop-sim/LoadSession.h"
#include "serial/FakePortDriver.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport {

class VirtualLaptop : public VirtualLinkClock::Model {
 public:
  VirtualLaptop(FakePortDriver& driver, VirtualLinkClock& clock,
                const laptopsim::LoadSettings& settings)
      : driver_(driver), clock_(clock), session_(settings) {
    clock_.join(*this);
    driver_.onSend([this](int, std::uint8_t byte) {
      session_.lineRead(std::string(1, static_cast<char>(byte)), clock_.now());
    });
  }
  ~VirtualLaptop() override { driver_.onSend({}); }

  std::optional<LinkClock::Nanos> nextEvent() override {
    std::optional<LinkClock::Nanos> next = session_.nextEvent();
    if (const auto due = session_.nextSignalDue()) next = next ? std::min(*next, *due) : *due;
    return next;
  }
  void advanceTo(LinkClock::Nanos at) override {
    session_.advance(at);
    const std::string signals = session_.takeSignals(at);
    if (!signals.empty()) driver_.receive(1, signals);
  }

  // Runs the time on until the load is over (at most `limit` later).
  void runUntilOver(LinkClock::Nanos limit) {
    const LinkClock::Nanos end = clock_.now() + limit;
    while (!session_.over() && clock_.now() < end) {
      const std::optional<LinkClock::Nanos> next = nextEvent();
      clock_.sleepUntil(next ? std::min(*next, end) : end);
    }
  }

  laptopsim::LoadSession& session() { return session_; }

 private:
  FakePortDriver& driver_;
  VirtualLinkClock& clock_;
  laptopsim::LoadSession session_;
};

}  // namespace vorlix::testsupport
