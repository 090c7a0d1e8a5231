#pragma once
// What the tests look at inside the PC driver: a port's record and its interrupt line.
#include "serial/pc/driver/PcPortDriver.h"

namespace vorlix {

class PcPortDriverTestPeer {
 public:
  static const PortRecord& record(const PcPortDriver& driver, int portNumber) {
    return driver.ports_.at(static_cast<std::size_t>(portNumber - 1));
  }
  static const InterruptLine& interruptLine(const PcPortDriver& driver, int portNumber) {
    return *record(driver, portNumber).line;
  }
};

}  // namespace vorlix
