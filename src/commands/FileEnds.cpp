#include "commands/FileEnds.h"

#include <algorithm>

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {

FileSource::FileSource(DiskFiles& files, FileSystem& fs, const std::string& path) : files_(files) {
  const FsResult<FileKind> kind = fs.kindOfPath(path);
  if (kind.condition == FsCondition::NotFound || kind.condition == FsCondition::PathNotFound) {
    throwIfFailed(kind.condition);
  }
  files_.openPath(path, kCommandFileChannel, OpenMode::Binary);
}

std::optional<std::int64_t> FileSource::length() {
  return files_.length(kCommandFileChannel);
}

Text FileSource::read(int most) {
  // A file that grows while it is sent is sent as long as it was when its end was reached;
  // reading by the length keeps a device's endless stream from being asked for.
  const std::int64_t left =
      static_cast<std::int64_t>(files_.length(kCommandFileChannel)) - position_;
  if (left <= 0) return "";
  Text bytes =
      files_.read(kCommandFileChannel, static_cast<int>(std::min<std::int64_t>(left, most)));
  position_ += static_cast<std::int64_t>(bytes.size());
  return bytes;
}

FileSink::FileSink(DiskFiles& files, const std::string& path, bool append) : files_(files) {
  files_.openPath(path, kCommandFileChannel, append ? OpenMode::Append : OpenMode::Output);
  start_ = files_.position(kCommandFileChannel);
}

void FileSink::write(const Text& bytes) {
  try {
    files_.write(kCommandFileChannel, bytes);
  } catch (const Failure&) {
    stored_ = static_cast<std::int64_t>(files_.position(kCommandFileChannel) - start_);
    throw;
  }
  stored_ += static_cast<std::int64_t>(bytes.size());
}

bool pathExists(FileSystem& fs, const std::string& path) {
  const FsResult<FileKind> kind = fs.kindOfPath(path);
  return kind.ok();
}

}  // namespace vorlix
