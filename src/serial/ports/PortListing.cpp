/*
 * Builds the port table in two passes: describe() fills a row of five text columns for each port,
 * then portListingLines() measures the columns and pads them. The locator is asked once for the
 * adapters and once for the locations, and all rows share those answers. Facts about a device come
 * from its node's status, from sysfs and from findPortHolder(). A fact that cannot be had leaves a
 * shorter text or an empty column, and the row still appears.
 */
#include "serial/ports/PortListing.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "serial/ports/PortHolders.h"
#include "serial/ports/SysfsTty.h"

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// The pseudo-terminal slaves' major numbers (136 to 143).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// The port, where its device came from, what it is, who holds it, and its path last: paths
// are long, and the short columns stay aligned before them.
struct Row {
  // By index: 0 port, 1 source, 2 what it is, 3 holder, 4 path. describe() fills them by these
  // numbers, and only the last goes unpadded.
  std::array<std::string, 5> columns;
};

// Empty on failure, which callers must not take for a match: two broken paths would otherwise
// compare equal.
std::string realPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? std::string() : real.string();
}

std::string sourceText(const PortLocation& location, int portNumber) {
  switch (location.source) {
    case PortSource::Variable:
      return PortLocator::variableName(portNumber);
    case PortSource::BuiltInUart:
      return "built-in UART";
    case PortSource::UsbAdapter:
      return "USB adapter";
    case PortSource::None:
      break;
  }
  return "no device";
}

// The adapters' by-id paths that lead to the same node as `path`.
std::vector<std::string> byIdNames(const std::vector<std::string>& adapters,
                                   const std::string& path) {
  std::vector<std::string> names;
  const std::string real = realPath(path);
  for (const std::string& adapter : adapters) {
    if (!real.empty() && realPath(adapter) == real) names.push_back(adapter);
  }
  return names;
}

// Skips empty parts, so a driver name that could not be found leaves no stray comma: "ttyUSB0", ""
// and "latency_timer 16 ms" give "ttyUSB0, latency_timer 16 ms".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// Goes from the most certain answer to the most general: not a character device, a UART type known
// to sysfs, a pseudo-terminal by its major number, and last the name, driver and latency timer of
// other terminals.
std::string whatItIs(const SystemFolders& roots, const std::string& path,
                     const std::vector<std::string>& byId, const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return "not a character device";
  const std::string name = ttyKernelName(path);
  if (const std::optional<int> type = uartType(roots, name)) {
    // Type 0 means the node exists but the kernel found no chip behind it.
    if (*type == 0) return "no UART found";
    return uartTypeName(*type);
  }
  // st_rdev is the device the node stands for; st_dev would give the file system holding the node.
  const unsigned major = ::major(status.st_rdev);
  if (major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor)
    return "pseudo-terminal " + realPath(path);

  // The by-id name is told unless the path is that name already.
  std::vector<std::string> parts;
  for (const std::string& alias : byId) {
    if (alias != path) parts.push_back(fs::path(alias).filename().string());
  }
  parts.push_back(name);
  parts.push_back(ttyDriver(roots, name));
  if (const std::optional<int> latency = latencyTimerMs(roots, name))
    parts.push_back("latency_timer " + std::to_string(*latency) + " ms");
  return joined(parts);
}

// Passes the by-id names along because another program may have made its lock file under one of
// them. A holder without a lock file was found in the kernel's lock table, and shows as "flock".
std::string holderText(const SystemFolders& roots, const std::string& path,
                       const std::vector<std::string>& byId) {
  const std::optional<PortHolder> holder = findPortHolder(roots, path, byId);
  if (!holder) return "free";
  return "held by process " + std::to_string(holder->pid) + " (" +
         (holder->lockFile.empty() ? std::string("flock") : holder->lockFile) + ")";
}

Row describe(const PortLocator& locator, const std::vector<std::string>& adapters, int portNumber,
             const PortLocation& location) {
  Row row;
  row.columns[0] = "COM" + std::to_string(portNumber);
  row.columns[1] = sourceText(location, portNumber);
  row.columns[4] = location.path;
  // A port without a path keeps its source text, so a variable set to nothing still shows its name
  // here instead of "no device".
  if (location.path.empty()) return row;

  struct stat status {};
  // The path is already in its column, so a mistyped variable shows both the failure and the path
  // that caused it.
  if (::stat(location.path.c_str(), &status) != 0) {
    row.columns[2] = "no such device";
    return row;
  }
  const std::vector<std::string> byId = byIdNames(adapters, location.path);
  row.columns[2] = whatItIs(locator.roots(), location.path, byId, status);
  // Only a character device is checked for a holder; for other files the column stays empty.
  if (S_ISCHR(status.st_mode)) row.columns[3] = holderText(locator.roots(), location.path, byId);
  return row;
}

}  // namespace

std::vector<std::string> portListingLines(const PortLocator& locator) {
  const std::vector<std::string> adapters = locator.adapters();
  const std::array<PortLocation, PortLocator::kPortCount> locations = locator.locateAll();
  std::vector<Row> rows;
  for (int port = 1; port <= PortLocator::kPortCount; ++port) {
    rows.push_back(
        describe(locator, adapters, port, locations[static_cast<std::size_t>(port - 1)]));
  }

  // Each width is that of the longest text in the column, counted in bytes.
  std::array<std::size_t, 5> widths{};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], row.columns[i].size());
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // A column empty in all rows has width 0 and gets no separator, so it leaves no gap in the
      // lines.
      if (i > 0 && widths[i] > 0) line += "  ";
      line += row.columns[i];
      // With "built-in UART" (13) as the longest source, "USB adapter" (11) gets two spaces. The
      // path is last and needs no padding.
      if (i + 1 < widths.size()) line.append(widths[i] - row.columns[i].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string portListing(const PortLocator& locator) {
  std::string text;
  for (const std::string& line : portListingLines(locator)) text += line + "\n";
  return text;
}

}  // namespace vorlix
