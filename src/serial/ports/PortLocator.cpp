/*
 * Decides which device stands behind each emulated COM port. Environment variables come first,
 * then built-in UARTs the kernel has found, and the ports still open are filled with USB adapters
 * in name order. locateAll() makes the whole assignment at once because an adapter's place depends
 * on what the other ports took; locate() and hasDevice() work from its result. Nothing is cached,
 * so a call sees the devices present at that moment.
 */
#include "serial/ports/PortLocator.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "serial/ports/SysfsTty.h"

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// The node a path leads to, to tell two names of one device apart from two devices.
std::string realPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  // An unresolvable path stands for itself, so it can still be compared by its text.
  return error ? path : real.string();
}

}  // namespace

PortLocator::PortLocator(Environment environment, SystemFolders roots)
    : environment_(std::move(environment)), roots_(std::move(roots)) {}

std::string PortLocator::variableName(int portNumber) {
  return "VORLIX_COM" + std::to_string(portNumber);
}

std::vector<std::string> PortLocator::adapters() const {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(roots_.dev + "/serial/by-id", error)) {
    std::error_code ignored;
    // Drops links whose target is gone. A missing directory gives an empty list, because the
    // iterator reports through `error` instead of throwing.
    if (fs::exists(entry.path(), ignored)) found.push_back(entry.path().string());
  }
  // Directory order is arbitrary; sorting keeps the same adapters on the same ports from call to
  // call.
  std::sort(found.begin(), found.end());
  return found;
}

std::array<PortLocation, PortLocator::kPortCount> PortLocator::locateAll() const {
  std::array<PortLocation, kPortCount> ports;
  std::set<std::string> named;
  for (int port = 1; port <= kPortCount; ++port) {
    PortLocation& location = ports[static_cast<std::size_t>(port - 1)];
    const std::string variable = variableName(port);
    const char* value = environment_ ? environment_(variable.c_str()) : nullptr;
    // A variable set to an empty string still claims its port: the source becomes Variable with no
    // path, so neither a UART nor an adapter fills it.
    if (value != nullptr) {
      location = {value, PortSource::Variable};
      if (!location.path.empty()) named.insert(realPath(location.path));
    } else if (builtInUartPresent(port)) {
      location = {roots_.dev + "/ttyS" + std::to_string(port - 1), PortSource::BuiltInUart};
    }
  }

  auto next = ports.begin();
  for (const std::string& adapter : adapters()) {
    // An adapter already named by a variable, under whatever path, must not turn up on a second
    // port.
    if (named.count(realPath(adapter)) != 0) continue;
    // The search resumes at the port filled last, which no longer matches. With COM1 built in and
    // COM2 set by a variable, the first adapter gets COM3 and the second COM4.
    next = std::find_if(next, ports.end(), [](const PortLocation& location) {
      return location.source == PortSource::None;
    });
    if (next == ports.end()) break;
    *next = {adapter, PortSource::UsbAdapter};
  }
  return ports;
}

PortLocation PortLocator::locate(int portNumber) const {
  if (portNumber < 1 || portNumber > kPortCount) return {};
  return locateAll()[static_cast<std::size_t>(portNumber - 1)];
}

bool PortLocator::hasDevice(int portNumber) const {
  const std::string path = locate(portNumber).path;
  if (path.empty()) return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  // A built-in UART has a node whether or not the kernel found the chip: its type says.
  const std::string name = ttyKernelName(path);
  // The type is asked only for ttyS names; another character device counts as present once its
  // node exists.
  if (name.rfind("ttyS", 0) != 0) return true;
  const std::optional<int> type = uartType(roots_, name);
  // An unknown type counts as a device here, since the path may have been chosen by hand, whereas
  // builtInUartPresent() needs a known, nonzero type before it assigns a port by itself.
  return !type || *type != 0;
}

bool PortLocator::builtInUartPresent(int portNumber) const {
  const std::optional<int> type = uartType(roots_, "ttyS" + std::to_string(portNumber - 1));
  return type && *type != 0;
}

}  // namespace vorlix
