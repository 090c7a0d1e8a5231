/*
 * Finds the process that holds a serial device, first by UUCP lock files and then by the kernel's
 * lock table. Lock files are matched by names derived from the device's paths, kernel locks by the
 * file system and inode of its node. The lock files go first, so their answer wins when both
 * exist. An empty result means only that neither source named a holder.
 */
#include "serial/ports/PortHolders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "serial/ports/UucpLockFile.h"

namespace vorlix {

namespace {

// Tries every name of every path in both lock directories. A file whose process has died is passed
// over as stale, and the search goes on to the next name.
std::optional<PortHolder> holderByLockFile(const SystemFolders& roots,
                                           const std::vector<std::string>& paths) {
  for (const std::string& directory : {roots.runLock, roots.varLock}) {
    for (const std::string& path : paths) {
      for (const std::string& name : uucpLockNamesFor(path, roots.dev)) {
        const std::string lockFile = directory + "/" + name;
        const std::optional<pid_t> pid = readUucpLockPid(lockFile);
        if (pid && processAlive(*pid)) return PortHolder{*pid, lockFile};
      }
    }
  }
  return std::nullopt;
}

// One line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF", the device
// numbers in hexadecimal, the inode in decimal.
bool holdsLock(const std::string& line, unsigned fsMajor, unsigned fsMinor, unsigned long inode,
               pid_t& pid) {
  std::istringstream fields(line);
  std::string number, kind, mode, access, file;
  long holder = 0;
  if (!(fields >> number >> kind)) return false;
  // A waiter's line reads "1: -> FLOCK ...", which puts the arrow where the kind would be.
  if (kind == "->") return false;
  if (!(fields >> mode >> access >> holder >> file)) return false;
  unsigned major = 0, minor = 0;
  unsigned long node = 0;
  // "00:05:567" gives major 0, minor 5 and inode 567; a field of another shape fails to match
  // instead of ending the search.
  if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &node) != 3) return false;
  if (major != fsMajor || minor != fsMinor || node != inode) return false;
  pid = static_cast<pid_t>(holder);
  return true;
}

}  // namespace

std::optional<pid_t> lockHolderIn(const std::string& procLocks, unsigned fsMajor, unsigned fsMinor,
                                  unsigned long inode) {
  std::istringstream lines(procLocks);
  std::string line;
  pid_t pid = 0;
  while (std::getline(lines, line)) {
    if (holdsLock(line, fsMajor, fsMinor, inode, pid)) return pid;
  }
  return std::nullopt;
}

std::optional<PortHolder> findPortHolder(const SystemFolders& roots, const std::string& devicePath,
                                         const std::vector<std::string>& aliases) {
  std::vector<std::string> paths{devicePath};
  paths.insert(paths.end(), aliases.begin(), aliases.end());
  if (std::optional<PortHolder> holder = holderByLockFile(roots, paths)) return holder;

  struct stat status {};
  if (::stat(devicePath.c_str(), &status) != 0) return std::nullopt;
  std::ifstream file(roots.proc + "/locks");
  // If the file cannot be opened the text is empty, and the device counts as having no lock.
  const std::string locks{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // st_dev, not st_rdev: the table identifies the file system the node lies in, not the device the
  // node stands for.
  const std::optional<pid_t> pid =
      lockHolderIn(locks, ::major(status.st_dev), ::minor(status.st_dev),
                   static_cast<unsigned long>(status.st_ino));
  if (!pid) return std::nullopt;
  return PortHolder{*pid, {}};
}

}  // namespace vorlix
