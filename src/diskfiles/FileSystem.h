#pragma once
// The operating system's file services as the disk-file layer needs them. Every call reports
// an FsCondition instead of a system error code, so the layer maps conditions to error numbers
// in one place and tests can stand a fake with injected failures in for the real thing.
// Paths are the system's own names (UTF-8 on Linux), relative to the current directory unless
// they start with "/".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

enum class FsCondition {
  None,          // the call succeeded
  NotFound,      // the file does not exist (its directory does)
  PathNotFound,  // a directory on the way is missing or is not a directory
  AccessDenied,  // refused by permissions, or the name is a directory
  TooManyOpen,
  ReadOnlyFs,
  NoSpace,
  Io,
  NameTooLong,
  Busy,           // in use or locked by someone else
  InvalidDrive,   // a drive letter, which this system has no use for
  InvalidHandle,  // a handle that is not open
  Other,
};

enum class Access { ReadWrite, WriteOnly, ReadOnly };

enum class FileKind { Regular, CharDevice, Terminal, Directory, Other };

using FileHandle = int;

// A value or the condition that kept the call from giving one.
template <class Value>
struct FsResult {
  FsCondition condition = FsCondition::None;
  Value value{};

  bool ok() const { return condition == FsCondition::None; }
};

enum class SeekFrom { Start, End };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file (create = false) or creates a missing one with mode 0666 under the
  // umask (create = true). Never blocks, whatever kind of file the path names.
  virtual FsResult<FileHandle> open(const std::string& path, Access access, bool create) = 0;
  // One read of at most `count` bytes into `buffer`; 0 at the end of the file.
  virtual FsResult<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) = 0;
  // One write; the value is the count the system stored, which may be short.
  virtual FsResult<std::size_t> write(FileHandle handle, const char* data, std::size_t count) = 0;
  // Moves the handle's offset; the value is the new offset from the start.
  virtual FsResult<std::uint64_t> seek(FileHandle handle, std::int64_t offset, SeekFrom from) = 0;
  // Ends the file at `length`.
  virtual FsCondition truncate(FileHandle handle, std::uint64_t length) = 0;
  // Takes a file's name away; a handle still open on it goes on working until it is closed.
  virtual FsCondition remove(const std::string& path) = 0;
  virtual FsCondition close(FileHandle handle) = 0;
  virtual FsResult<FileKind> kindOf(FileHandle handle) = 0;
  // Untranslated transfer on a terminal device, and back to the settings found before.
  virtual FsCondition makeRaw(FileHandle handle) = 0;
  virtual FsCondition restoreMode(FileHandle handle) = 0;

  // The raw names in a directory, in the directory's order, without "." and "..".
  virtual FsResult<std::vector<std::string>> listDirectory(const std::string& path) = 0;
  // The kind of what a path names; a symbolic link counts as what it points to. Only a handle
  // tells a terminal from another character device.
  virtual FsResult<FileKind> kindOfPath(const std::string& path) = 0;
};

}  // namespace vorlix
