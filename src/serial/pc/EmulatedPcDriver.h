#pragma once
// The PC serial driver running on an emulated PC whose COM ports are cabled to Linux serial
// devices (those PortLocator finds, as for the Linux driver), or to other cables in tests. A
// port exists when the locator finds its device; the cable is plugged in only when the port
// starts, and pulled out when it stops, after the last character has left the UART (left in,
// DTR raised, when the stop keeps DTR). With the devices, the emulated transmitter takes its
// line time, so a send paces itself as a real port would; received characters enter the UART
// as fast as it is read, since the device does its own line timing.
//
// A device that goes away while its port is open ends the link's reception (receptionEnded);
// sendByte then fails with 57. start also fails as the cable's connect does (68, 55, 75).
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "serial/PortDriver.h"
#include "serial/pc/EventFdArrivals.h"
#include "serial/pc/cables/Cable.h"
#include "serial/pc/driver/PcPortDriver.h"
#include "serial/pc/machine/EmulatedPc.h"
#include "serial/ports/PortLocator.h"

namespace vorlix {

class EmulatedPcDriver : public PortDriver {
 public:
  using Cables = std::array<std::unique_ptr<Cable>, 4>;

  // A null cable: the machine has no such port.
  EmulatedPcDriver(Cables cables, UartTiming timing);
  // An empty path, or one that names no character device: the machine has no such port.
  // `roots` says where the lock directories are.
  explicit EmulatedPcDriver(const std::array<std::string, 4>& devicePaths,
                            const SystemFolders& roots = {});
  ~EmulatedPcDriver() override;
  EmulatedPcDriver(const EmulatedPcDriver&) = delete;
  EmulatedPcDriver& operator=(const EmulatedPcDriver&) = delete;

  bool hasPort(int portNumber) override;
  void start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) override;
  void sendByte(int portNumber, std::uint8_t byte) override;
  void stop(int portNumber, bool keepDtr) override;
  int arrivalDescriptor(int portNumber) const override;
  void clearArrival(int portNumber) override;
  void abortWaits() override;

  EmulatedPc& machine() { return *pc_; }
  Cable* cable(int portNumber) {
    return cables_.at(static_cast<std::size_t>(portNumber - 1)).get();
  }

 private:
  void deviceGone(int portNumber);
  Cable& cableOf(int portNumber);

  Cables cables_;
  EventFdArrivals arrivals_;
  std::unique_ptr<EmulatedPc> pc_;
  std::unique_ptr<PcPortDriver> driver_;
  std::mutex sinksMutex_;
  std::array<ReceiveSink*, 4> sinks_{};
};

// The devices of COM1 to COM4 as the locator finds them; empty where it finds none.
std::array<std::string, 4> pcDevicePaths(const PortLocator& locator);

// What main uses with VORLIX_DRIVER=pc; `getenv` looks up environment variables.
std::unique_ptr<PortDriver> makeEmulatedPcDriver(
    const std::function<const char*(const char*)>& getenv, const SystemFolders& roots = {});

}  // namespace vorlix
