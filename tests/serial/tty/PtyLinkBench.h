#pragma once
// Test support: the Linux tty driver on two pseudo-terminals (COM1, COM2); COM3 and COM4
// name nonexistent paths. The far ends cannot make line errors.
#include <memory>

#include "serial/LinkBench.h"
#include "serial/PtyFarEnd.h"
#include "serial/TestPorts.h"
#include "serial/tty/TtyPortDriver.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {

class PtyLinkBench : public LinkBench {
 public:
  PtyLinkBench() {
    ports_.set(1, ends_[0].pty.slavePath());
    ports_.set(2, ends_[1].pty.slavePath());
    driver_ = std::make_unique<TtyPortDriver>(ports_.lookup());
  }
  ~PtyLinkBench() override { driver_.reset(); }

  PortDriver& driver() override { return *driver_; }
  FarEnd& farEnd(int port) override { return ends_[port - 1]; }
  bool makesLineErrors() const override { return false; }

 private:
  PtyFarEnd ends_[2];
  TestPorts ports_;
  std::unique_ptr<TtyPortDriver> driver_;
};

}  // namespace vorlix::testsupport
