#pragma once
// Which other program holds a serial device, found without opening it: a UUCP lock file with a
// live process id in /run/lock or /var/lock (minicom and others), or an flock on the device's
// node listed in /proc/locks (picocom, tio, and vorlix itself).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/ports/SystemFolders.h"

namespace vorlix {

struct PortHolder {
  pid_t pid = 0;
  std::string lockFile;  // the lock file that names it; empty for an flock
};

// `aliases`: other paths of the same device (its by-id names), whose lock names count too.
std::optional<PortHolder> findPortHolder(const SystemFolders& roots, const std::string& devicePath,
                                         const std::vector<std::string>& aliases = {});

// The process holding an flock (or another lock) on the file with this file system device and
// inode, read from the text of /proc/locks; waiters ("->" lines) hold nothing.
std::optional<pid_t> lockHolderIn(const std::string& procLocks, unsigned fsMajor, unsigned fsMinor,
                                  unsigned long inode);

}  // namespace vorlix
