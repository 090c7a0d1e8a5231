#pragma once
// The UUCP lock of a serial device while this program holds it. minicom and other terminal
// programs take no flock: they mark a port as theirs with a lock file LCK..NAME in /run/lock or
// /var/lock holding their process id. A live holder keeps this program out; a stale file (its
// process gone) is cleared. While the port is open this program's own file, in the HDB format
// those programs read, keeps them out in turn. Where no lock directory may be written (a user
// outside the lock directory's group on some systems) the port is used without one: the flock
// and TIOCEXCL still keep other programs out.
//
// Failure 55 when a live process other than this one holds a lock file of the device.
#include <string>

#include "serial/ports/SystemFolders.h"

namespace vorlix {

class UucpLock {
 public:
  UucpLock(const std::string& devicePath, const SystemFolders& roots);
  // Removes the file this lock made, unless another process has replaced it since.
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // The lock file made for this program; empty when none could be made.
  const std::string& file() const { return made_; }

 private:
  std::string made_;
};

}  // namespace vorlix
