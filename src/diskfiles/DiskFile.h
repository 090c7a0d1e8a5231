#pragma once
// One open disk channel: a file or a character device, its mode and its position. Writes and
// reads go to the system unbuffered and untranslated, one call each. Failures: 54 for a write
// on a Binary channel or a read on any other, 15 for a read of more than 32,750 bytes, 5 for a
// read of a negative count, 61 for a write that stored less than it was given (what it stored
// stays), 6 for a length beyond 2^31 - 1, and the number of any failed system call
// (ErrorMapping.h). The file system must outlive the channel.
#include <cstdint>
#include <string>
#include <utility>

#include "core/Channel.h"
#include "core/Text.h"
#include "diskfiles/FileSystem.h"
#include "diskfiles/OpenMode.h"

namespace vorlix {

// The most bytes one read takes.
inline constexpr int kLongestDiskRead = 32750;

class DiskFile : public Channel {
 public:
  // Takes over an open handle whose offset is `position`; `raw` says that the handle is a
  // terminal switched to raw mode, which close() switches back.
  // `createdPath` names the file when its open created it.
  DiskFile(FileSystem& fs, FileHandle handle, OpenMode mode, bool device, bool raw,
           std::uint64_t position, std::string createdPath = {});
  // Gives the handle back if close() never ran; nothing is written or cut.
  ~DiskFile() override;

  OpenMode mode() const { return mode_; }
  bool isDevice() const { return device_; }
  std::uint64_t position() const { return position_; }
  // The file's path when its open created it, once; empty when the file was there before.
  std::string takeCreatedPath() { return std::exchange(createdPath_, {}); }

  // All bytes in one write at the position; no bytes cut the file there (not on a device).
  void write(const Text& bytes);
  // Up to n bytes from the position in one read; "" for n = 0 or at the end.
  Text read(int n);
  // The file's current size (0 for a device); the position stays.
  std::int32_t length();
  // Back to the first byte, for a file read again from its start (a device: nothing).
  void rewind();

  // An Output file is first ended at the position; a raw terminal gets its settings back; then
  // the handle is closed. The handle is given back even when a step fails, and the first
  // failure leaves with its number. A second call does nothing.
  void close() override;

 private:
  FileSystem& fs_;
  FileHandle handle_;
  OpenMode mode_;
  bool device_;
  bool raw_;
  std::uint64_t position_;
  std::string createdPath_;
  bool open_ = true;
};

}  // namespace vorlix
