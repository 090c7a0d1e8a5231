#pragma once
// The file side of a command as a disk channel (channel 2, as the full screen uses it): the
// source of a send, opened Binary, and the target of a receive, opened Output or Append.
#include <string>

#include "commands/CommandStreams.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/FileSystem.h"

namespace vorlix {

inline constexpr int kCommandFileChannel = 2;

class FileSource : public ByteSource {
 public:
  // Failure 53 for a missing file (an open would create it), 76 for a missing directory, and
  // the failures of DiskFiles::openPath.
  FileSource(DiskFiles& files, FileSystem& fs, const std::string& path);
  std::optional<std::int64_t> length() override;
  Text read(int most) override;

 private:
  DiskFiles& files_;
  std::int64_t position_ = 0;
};

class FileSink : public ByteSink {
 public:
  FileSink(DiskFiles& files, const std::string& path, bool append);
  void write(const Text& bytes) override;
  std::int64_t stored() const override { return stored_; }

 private:
  DiskFiles& files_;
  std::uint64_t start_ = 0;  // where the first write went
  std::int64_t stored_ = 0;
};

// Whether `path` names something that exists (a file, a directory, a device).
bool pathExists(FileSystem& fs, const std::string& path);

}  // namespace vorlix
