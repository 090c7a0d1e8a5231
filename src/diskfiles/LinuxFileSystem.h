#pragma once
// The real file services on Linux, relative to the process's current directory. Files open
// with close-on-exec and without becoming the controlling terminal; an open never blocks (a
// FIFO without a partner fails instead of waiting), and the handle blocks as usual afterwards.
// System error codes become conditions by conditionFor; ENOENT is PathNotFound when the
// directory that should hold the name is missing.
#include <map>
#include <memory>

#include "diskfiles/FileSystem.h"

struct termios;

namespace vorlix {

class LinuxFileSystem : public FileSystem {
 public:
  LinuxFileSystem();
  ~LinuxFileSystem() override;
  LinuxFileSystem(const LinuxFileSystem&) = delete;
  LinuxFileSystem& operator=(const LinuxFileSystem&) = delete;

  FsResult<FileHandle> open(const std::string& path, Access access, bool create) override;
  FsResult<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) override;
  FsResult<std::size_t> write(FileHandle handle, const char* data, std::size_t count) override;
  FsResult<std::uint64_t> seek(FileHandle handle, std::int64_t offset, SeekFrom from) override;
  FsCondition truncate(FileHandle handle, std::uint64_t length) override;
  FsCondition remove(const std::string& path) override;
  FsCondition close(FileHandle handle) override;
  FsResult<FileKind> kindOf(FileHandle handle) override;
  FsCondition makeRaw(FileHandle handle) override;
  FsCondition restoreMode(FileHandle handle) override;
  FsResult<std::vector<std::string>> listDirectory(const std::string& path) override;
  FsResult<FileKind> kindOfPath(const std::string& path) override;

  // The condition a system error code stands for (ENOENT: NotFound).
  static FsCondition conditionFor(int errorCode);

 private:
  // Terminal settings found before makeRaw, by handle.
  std::map<FileHandle, std::unique_ptr<termios>> savedModes_;
};

}  // namespace vorlix
