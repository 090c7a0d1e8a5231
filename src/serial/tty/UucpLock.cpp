#include "serial/tty/UucpLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/Failure.h"
#include "serial/ports/UucpLockFile.h"

namespace vorlix {

namespace {

// /var/lock is often a link to /run/lock: each directory once.
std::vector<std::string> lockDirectories(const SystemFolders& roots) {
  std::vector<std::string> directories;
  std::vector<std::filesystem::path> seen;
  for (const std::string& directory : {roots.runLock, roots.varLock}) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(directory, error);
    if (error) continue;  // no such directory
    bool known = false;
    for (const auto& other : seen) known = known || other == real;
    if (known) continue;
    seen.push_back(real);
    directories.push_back(directory);
  }
  return directories;
}

// Throws 55 for a live holder other than this process; clears a stale file.
void checkHolder(const std::string& file) {
  const std::optional<pid_t> holder = readUucpLockPid(file);
  if (!holder || *holder == ::getpid()) return;
  if (processAlive(*holder)) throw Failure(ErrorNumber::FileAlreadyOpen);
  ::unlink(file.c_str());
}

enum class Made { Yes, Taken, NotWritable };

// The file appears whole or not at all: written under a name of its own, then linked in place.
Made makeLockFile(const std::string& directory, const std::string& file) {
  const std::string scratch = directory + "/LTMP.vorlix." + std::to_string(::getpid());
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Made::NotWritable;
  const std::string content = uucpLockContent(::getpid());
  const bool written =
      ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  const int linked = written ? ::link(scratch.c_str(), file.c_str()) : -1;
  const int linkError = errno;
  ::unlink(scratch.c_str());
  if (linked == 0) return Made::Yes;
  return written && linkError == EEXIST ? Made::Taken : Made::NotWritable;
}

}  // namespace

UucpLock::UucpLock(const std::string& devicePath, const SystemFolders& roots) {
  const std::vector<std::string> names = uucpLockNamesFor(devicePath, roots.dev);
  const std::vector<std::string> directories = lockDirectories(roots);
  for (const std::string& directory : directories) {
    for (const std::string& name : names) checkHolder(directory + "/" + name);
  }
  const std::string ownName = uucpLockNameFor(devicePath);
  for (const std::string& directory : directories) {
    const std::string file = directory + "/" + ownName;
    // One more try after a file that turned stale, or that another program made meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Made made = makeLockFile(directory, file);
      if (made == Made::Yes) {
        made_ = file;
        return;
      }
      if (made == Made::NotWritable) break;
      checkHolder(file);
    }
  }
}

UucpLock::~UucpLock() {
  if (made_.empty()) return;
  if (readUucpLockPid(made_) == ::getpid()) ::unlink(made_.c_str());
}

}  // namespace vorlix
