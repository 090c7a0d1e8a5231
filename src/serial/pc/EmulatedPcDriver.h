#pragma once
// The PC serial driver running on an emulated PC whose COM ports are cabled to Linux serial
// devices (VORLIX_COM1 to VORLIX_COM4, else /dev/ttyS0 to /dev/ttyS3). A port exists when its
// device exists and is a character device; the device is opened only when the port starts, and
// closed when it stops, after the last character has left the UART (kept open with DTR raised
// when the stop keeps DTR). The emulated transmitter takes its line time, so a send paces
// itself as a real port would; received characters enter the UART as fast as it is read, since
// the device does its own line timing.
//
// Failures: start also 68, 55, 75 from opening the device (see TtyLine), besides the driver's.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "serial/PortDriver.h"
#include "serial/pc/EmulatedPc.h"
#include "serial/pc/PcPortDriver.h"
#include "serial/pc/TtyLine.h"

namespace vorlix {

class EmulatedPcDriver : public PortDriver {
 public:
  // An empty path, or one that names no character device: the machine has no such port.
  explicit EmulatedPcDriver(const std::array<std::string, 4>& devicePaths);
  ~EmulatedPcDriver() override;

  bool hasPort(int portNumber) override;
  void start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) override;
  void sendByte(int portNumber, std::uint8_t byte) override;
  void stop(int portNumber, bool keepDtr) override;
  int arrivalDescriptor(int portNumber) const override;
  void clearArrival(int portNumber) override;
  void abortWaits() override;

  EmulatedPc& machine() { return *pc_; }

 private:
  std::array<std::unique_ptr<TtyLine>, 4> lines_;
  std::unique_ptr<EmulatedPc> pc_;
  std::unique_ptr<PcPortDriver> driver_;
};

// The device paths from the environment: VORLIX_COMn, or /dev/ttyS(n-1) when it is not set.
std::array<std::string, 4> pcDevicePaths(const std::function<const char*(const char*)>& getenv);

// What main uses with VORLIX_DRIVER=pc; `getenv` looks up environment variables.
std::unique_ptr<PortDriver> makeEmulatedPcDriver(
    const std::function<const char*(const char*)>& getenv);

}  // namespace vorlix
