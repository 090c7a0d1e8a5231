#pragma once
// The search for the files that match a pattern: an optional directory path ("\" or "/"
// between components, resolved as NameResolver does) and a name pattern (NamePattern.h).
// Only regular files are found, a symbolic link to one included; directories, devices, other
// special files and hidden names (starting with ".") never are. Names come as the directory
// holds them (no path), in code page 437 with stand-ins for what it cannot show, in the
// directory's order. A stand-in is matched only by a wildcard, never by a typed character.
// Failures of firstMatch: 68 for a drive letter, 76 for a missing directory, 75 for a
// directory that may not be read, 57 for an I/O error (the numbers of ErrorMapping.h).
#include <cstddef>
#include <vector>

#include "core/Text.h"
#include "diskfiles/FileSystem.h"

namespace vorlix {

class DirectorySearch {
 public:
  explicit DirectorySearch(FileSystem& fs) : fs_(fs) {}

  // Starts a new search; the first matching name, or "" when nothing matches.
  Text firstMatch(const Text& pattern);
  // The next name of the search that the last firstMatch started; "" when there are no more.
  Text nextMatch();

 private:
  FileSystem& fs_;
  std::vector<Text> matches_;
  std::size_t next_ = 0;
};

}  // namespace vorlix
