#include "serial/ports/UucpLockFile.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "serial/ports/SysfsTty.h"

namespace vorlix {

namespace {

// What follows the device directory, or the last component for a path outside it.
std::string belowDevRoot(const std::string& path, const std::string& devRoot, char separator) {
  const std::string prefix = devRoot + "/";
  if (path.rfind(prefix, 0) != 0) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  std::string rest = path.substr(prefix.size());
  std::replace(rest.begin(), rest.end(), '/', separator);
  return rest;
}

std::optional<pid_t> asciiPid(std::string_view content) {
  std::size_t at = 0;
  while (at < content.size() && content[at] == ' ') ++at;
  const std::size_t digits = at;
  long long value = 0;
  while (at < content.size() && std::isdigit(static_cast<unsigned char>(content[at])) != 0) {
    value = value * 10 + (content[at] - '0');
    if (value > INT32_MAX) return std::nullopt;
    ++at;
  }
  if (at == digits) return std::nullopt;
  while (at < content.size() && (content[at] == '\n' || content[at] == ' ')) ++at;
  if (at != content.size()) return std::nullopt;
  return static_cast<pid_t>(value);
}

}  // namespace

std::string uucpLockName(const std::string& kernelName) {
  return "LCK.." + kernelName;
}

std::string uucpLockNameFor(const std::string& path) {
  return uucpLockName(ttyKernelName(path));
}

std::vector<std::string> uucpLockNamesFor(const std::string& path, const std::string& devRoot) {
  std::vector<std::string> names;
  const auto add = [&names](const std::string& name) {
    if (name.empty()) return;
    const std::string lock = uucpLockName(name);
    if (std::find(names.begin(), names.end(), lock) == names.end()) names.push_back(lock);
  };
  add(ttyKernelName(path));
  add(belowDevRoot(path, devRoot, '_'));
  add(belowDevRoot(path, devRoot, ':'));
  const std::size_t slash = path.rfind('/');
  add(slash == std::string::npos ? path : path.substr(slash + 1));
  return names;
}

std::string uucpLockContent(pid_t pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

std::optional<pid_t> parseUucpLockPid(std::string_view content) {
  std::optional<pid_t> pid = asciiPid(content);
  if (!pid && content.size() == sizeof(std::int32_t)) {
    std::int32_t binary = 0;
    std::memcpy(&binary, content.data(), sizeof binary);
    pid = static_cast<pid_t>(binary);
  }
  if (pid && *pid <= 0) return std::nullopt;
  return pid;
}

std::optional<pid_t> readUucpLockPid(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // A lock file is a dozen bytes; anything much longer is no lock file.
  constexpr std::size_t kLongest = 64;
  std::string content(kLongest + 1, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(file.gcount()));
  if (content.size() > kLongest) return std::nullopt;
  return parseUucpLockPid(content);
}

bool processAlive(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace vorlix
