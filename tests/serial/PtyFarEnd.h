#pragma once
// Test support: the far end of a link on a pseudo-terminal, for the link behaviour tests. A pty
// cannot damage characters, so it sends no line errors.
#include <chrono>
#include <cstdint>
#include <string>

#include "serial/LinkBench.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {

class PtyFarEnd : public FarEnd {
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

  PseudoTerminal pty;
};

}  // namespace vorlix::testsupport
