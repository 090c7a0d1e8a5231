#include "serial/ports/SysfsTty.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace vorlix {

namespace {

namespace fs = std::filesystem;

std::string ttyClassEntry(const SystemFolders& roots, const std::string& kernelName) {
  return roots.sys + "/class/tty/" + kernelName;
}

std::optional<int> readNumber(const std::string& path) {
  std::ifstream file(path);
  int value = 0;
  if (file >> value) return value;
  return std::nullopt;
}

}  // namespace

std::string ttyKernelName(const std::string& devicePath) {
  std::error_code error;
  const fs::path real = fs::canonical(devicePath, error);
  return (error ? fs::path(devicePath) : real).filename().string();
}

std::optional<int> uartType(const SystemFolders& roots, const std::string& kernelName) {
  if (kernelName.empty()) return std::nullopt;
  return readNumber(ttyClassEntry(roots, kernelName) + "/type");
}

std::string uartTypeName(int type) {
  // The names the 8250 driver gives the serial core's port types, in their order.
  static constexpr std::array<const char*, 15> kNames = {
      "unknown", "8250",     "16450",      "16550",   "16550A",  "Cirrus", "ST16650", "ST16650V2",
      "TI16750", "Startech", "16C950/954", "ST16654", "XR16850", "RSA",    "NS16550A"};
  if (type >= 0 && type < static_cast<int>(kNames.size()))
    return kNames[static_cast<std::size_t>(type)];
  return "type " + std::to_string(type);
}

std::string ttyDriver(const SystemFolders& roots, const std::string& kernelName) {
  if (kernelName.empty()) return {};
  std::error_code error;
  const fs::path driver = fs::canonical(ttyClassEntry(roots, kernelName) + "/device/driver", error);
  return error ? std::string() : driver.filename().string();
}

std::optional<int> latencyTimerMs(const SystemFolders& roots, const std::string& kernelName) {
  if (kernelName.empty()) return std::nullopt;
  return readNumber(ttyClassEntry(roots, kernelName) + "/device/latency_timer");
}

std::optional<std::chrono::milliseconds> knownReadLatency(const SystemFolders& roots,
                                                          const std::string& kernelName) {
  constexpr std::chrono::milliseconds kUsbHandOver{4};
  constexpr std::chrono::milliseconds kBoardUart{8};
  constexpr int kLongestTimerMs = 255;  // the FTDI chips' largest setting
  if (const std::optional<int> timer = latencyTimerMs(roots, kernelName)) {
    if (*timer < 0 || *timer > kLongestTimerMs) return std::nullopt;
    return std::chrono::milliseconds(*timer) + kUsbHandOver;
  }
  if (const std::optional<int> type = uartType(roots, kernelName); type && *type > 0)
    return kBoardUart;
  return std::nullopt;
}

}  // namespace vorlix
