#pragma once
// Which device serves each of COM1 to COM4. VORLIX_COMn always wins (an empty value names no
// device). Otherwise COMn is /dev/ttyS(n-1) when sysfs shows a UART the kernel found there.
// The numbers left after that go to the USB serial adapters under /dev/serial/by-id, in name
// order, lowest number first, by their stable by-id path; an adapter that a variable already
// names is not handed out again. Numbers left after that have no device.
//
// Finding the devices reads sysfs and /dev only: nothing is opened. Each call looks again, so
// an adapter plugged in between two transfers is found at the next opening of the port.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "serial/ports/SystemFolders.h"

namespace vorlix {

enum class PortSource {
  None,         // no device for this number
  Variable,     // VORLIX_COMn
  BuiltInUart,  // /dev/ttyS(n-1), a UART the kernel found
  UsbAdapter,   // an entry of /dev/serial/by-id
};

struct PortLocation {
  std::string path;  // empty for none
  PortSource source = PortSource::None;
};

class PortLocator {
 public:
  static constexpr int kPortCount = 4;
  // The value of an environment variable, or null (std::getenv in the program).
  using Environment = std::function<const char*(const char*)>;

  explicit PortLocator(Environment environment, SystemFolders roots = {});

  // COM1 to COM4, in order.
  std::array<PortLocation, kPortCount> locateAll() const;
  // One port; no device for a number outside 1 to 4.
  PortLocation locate(int portNumber) const;

  // The port's device exists as a character device, and is no built-in UART node that the
  // kernel found no chip behind. Never opens it.
  bool hasDevice(int portNumber) const;

  // The by-id paths of the USB serial adapters, in name order.
  std::vector<std::string> adapters() const;

  const SystemFolders& roots() const { return roots_; }
  static std::string variableName(int portNumber);

 private:
  bool builtInUartPresent(int portNumber) const;

  Environment environment_;
  SystemFolders roots_;
};

}  // namespace vorlix
