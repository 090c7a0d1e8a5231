#pragma once
// Turns a typed name (code page 437, "\" or "/" between directories) into a Linux path.
// Each component is looked up case-insensitively (upperCase on both sides) in its directory's
// listing: the entry spelt exactly as given wins, then the lowest in byte order. Entries whose
// Linux names the code page cannot show exactly are never chosen. A missing last component is
// kept as given, so a new file gets the name as typed. Names starting with a separator start
// at "/", all others at the current directory; "." and ".." pass unchanged.
// Failures: 68 for a leading drive letter ("A:"), 64 for a byte 0 in the name, 76 for a
// directory on the way that does not exist, and the number of a listing that fails for another
// reason than a refusal (a refused listing leaves the component spelt as given).
#include <string>
#include <vector>

#include "core/Text.h"
#include "diskfiles/FileSystem.h"

namespace vorlix {

// Failure 68 when `name` starts with a drive letter and ":"; Linux has no drives.
void refuseDrive(const Text& name);

struct SplitName {
  bool absolute = false;
  std::vector<Text> components;  // never empty ones
};
// Failure 68 for a leading drive letter.
SplitName splitName(const Text& name);

// `directory` + "/" + `name`, where "." as the directory gives `name` alone.
std::string joinPath(const std::string& directory, const std::string& name);

class NameResolver {
 public:
  explicit NameResolver(FileSystem& fs) : fs_(fs) {}

  // The path of the file (or device) that `name` stands for, existing or new.
  std::string resolveFile(const Text& name);
  // The path of the directory `name` stands for; every component must exist (76 otherwise).
  // An empty name is the current directory.
  std::string resolveDirectory(const Text& name);

 private:
  std::string resolve(const Text& name, bool lastMayBeNew);

  FileSystem& fs_;
};

}  // namespace vorlix
