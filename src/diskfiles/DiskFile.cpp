#include "diskfiles/DiskFile.h"

#include <limits>
#include <utility>

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {

DiskFile::DiskFile(FileSystem& fs, FileHandle handle, OpenMode mode, bool device, bool raw,
                   std::uint64_t position, std::string createdPath)
    : fs_(fs),
      handle_(handle),
      mode_(mode),
      device_(device),
      raw_(raw),
      position_(position),
      createdPath_(std::move(createdPath)) {}

DiskFile::~DiskFile() {
  if (!open_) return;
  if (raw_) fs_.restoreMode(handle_);
  fs_.close(handle_);
}

void DiskFile::write(const Text& bytes) {
  if (mode_ == OpenMode::Binary) throw Failure(ErrorNumber::BadFileMode);
  if (bytes.empty()) {
    // An empty write ends the file here; a device has no end to set.
    if (!device_) throwIfFailed(fs_.truncate(handle_, position_));
    return;
  }
  auto written = fs_.write(handle_, bytes.data(), bytes.size());
  throwIfFailed(written.condition);
  // What was stored stays in the file and counts, even when the write fell short.
  position_ += written.value;
  if (written.value < bytes.size()) throw Failure(ErrorNumber::DiskFull);
}

Text DiskFile::read(int n) {
  if (mode_ != OpenMode::Binary) throw Failure(ErrorNumber::BadFileMode);
  if (n > kLongestDiskRead) throw Failure(ErrorNumber::StringTooLong);
  if (n < 0) throw Failure(ErrorNumber::IllegalFunctionCall);
  if (n == 0) return Text();
  Text bytes(static_cast<std::size_t>(n), '\0');
  auto got = fs_.read(handle_, bytes.data(), bytes.size());
  throwIfFailed(got.condition);
  bytes.resize(got.value);
  position_ += got.value;
  return bytes;
}

std::int32_t DiskFile::length() {
  if (device_) return 0;
  auto end = fs_.seek(handle_, 0, SeekFrom::End);
  throwIfFailed(end.condition);
  auto back = fs_.seek(handle_, static_cast<std::int64_t>(position_), SeekFrom::Start);
  throwIfFailed(back.condition);
  // A size that the 32-bit length cannot carry must not come out as a wrong, smaller number.
  if (end.value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Failure(ErrorNumber::Overflow);
  }
  return static_cast<std::int32_t>(end.value);
}

void DiskFile::rewind() {
  if (device_) return;
  throwIfFailed(fs_.seek(handle_, 0, SeekFrom::Start).condition);
  position_ = 0;
}

void DiskFile::close() {
  if (!open_) return;
  open_ = false;
  FsCondition first = FsCondition::None;
  auto keepFirst = [&first](FsCondition condition) {
    if (first == FsCondition::None) first = condition;
  };
  if (mode_ == OpenMode::Output && !device_) keepFirst(fs_.truncate(handle_, position_));
  if (raw_) keepFirst(fs_.restoreMode(handle_));
  keepFirst(fs_.close(handle_));
  throwIfFailed(first);
}

}  // namespace vorlix
