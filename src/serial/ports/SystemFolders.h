#pragma once
// Where the system's device and process information is read from. A test points these at a tree
// of its own; the program uses the defaults. Finding and listing ports only reads below them.
#include <string>

namespace vorlix {

struct SystemFolders {
  std::string sys = "/sys";
  std::string dev = "/dev";
  std::string runLock = "/run/lock";
  std::string varLock = "/var/lock";
  std::string proc = "/proc";
};

}  // namespace vorlix
