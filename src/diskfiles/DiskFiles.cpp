#include "diskfiles/DiskFiles.h"

#include <memory>
#include <vector>

#include "core/ControlBytes.h"
#include "core/Failure.h"
#include "diskfiles/DiskFile.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::uint64_t kAppendWindow = 256;

std::vector<Access> accessesFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::Output:
      return {Access::WriteOnly};
    case OpenMode::Append:
      return {Access::ReadWrite};
    case OpenMode::Binary:
      break;
  }
  return {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly};
}

bool isOpenable(FileKind kind) {
  return kind == FileKind::Regular || kind == FileKind::CharDevice || kind == FileKind::Terminal;
}

// Closes a handle on the way out of a failed open.
class HandleGuard {
 public:
  HandleGuard(FileSystem& fs, FileHandle handle) : fs_(fs), handle_(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard() {
    if (!released_) fs_.close(handle_);
  }
  FileHandle release() {
    released_ = true;
    return handle_;
  }

 private:
  FileSystem& fs_;
  FileHandle handle_;
  bool released_ = false;
};

}  // namespace

DiskFiles::DiskFiles(ChannelList& channels, FileSystem& fs)
    : channels_(channels), fs_(fs), resolver_(fs) {}

void DiskFiles::open(const Text& name, int channel, OpenMode mode) {
  Text prepared = upperCase(name.substr(0, kLongestName));
  if (prepared.empty() || prepared.find_first_of("*?") != Text::npos)
    throw Failure(ErrorNumber::BadFileName);
  channels_.checkFree(channel);
  openPath(resolver_.resolveFile(prepared), channel, mode);
}

void DiskFiles::openPath(const std::string& path, int channel, OpenMode mode) {
  channels_.checkFree(channel);
  // A FIFO or socket could hold an open up for good, so its kind is asked before any open.
  auto pathKind = fs_.kindOfPath(path);
  if (pathKind.ok() && !isOpenable(pathKind.value)) throw Failure(ErrorNumber::PathFileAccessError);

  bool created = false;
  FileHandle handle = openHandle(path, mode, created);
  HandleGuard closeOnFailure(fs_, handle);

  auto kind = fs_.kindOf(handle);
  throwIfFailed(kind.condition);
  if (!isOpenable(kind.value)) throw Failure(ErrorNumber::PathFileAccessError);
  bool device = kind.value != FileKind::Regular;

  std::uint64_t position = 0;
  bool raw = false;
  switch (mode) {
    case OpenMode::Output:
      if (!device) throwIfFailed(fs_.truncate(handle, 0));
      break;
    case OpenMode::Append:
      if (device) throw Failure(ErrorNumber::BadFileMode);
      position = appendPosition(handle);
      break;
    case OpenMode::Binary:
      if (kind.value == FileKind::Terminal) {
        throwIfFailed(fs_.makeRaw(handle));
        raw = true;
      }
      break;
  }
  auto file = std::make_unique<DiskFile>(fs_, closeOnFailure.release(), mode, device, raw, position,
                                         created ? path : std::string());
  channels_.add(channel, std::move(file));
}

FileHandle DiskFiles::openHandle(const std::string& path, OpenMode mode, bool& created) {
  std::vector<Access> accesses = accessesFor(mode);
  for (std::size_t i = 0; i < accesses.size(); ++i) {
    auto opened = fs_.open(path, accesses[i], false);
    if (opened.condition == FsCondition::NotFound) {
      opened = fs_.open(path, accesses[i], true);
      throwIfFailed(opened.condition);
      created = true;
      return opened.value;
    }
    if (opened.ok()) return opened.value;
    // Binary settles for less access; the other modes take the first refusal.
    if (i + 1 == accesses.size()) throwIfFailed(opened.condition);
  }
  throw Failure(ErrorNumber::PathFileAccessError);  // not reached: the last refusal has thrown
}

// The first byte 26 among the last 256 bytes, where appended data begins; the end without one.
std::uint64_t DiskFiles::appendPosition(FileHandle handle) {
  auto end = fs_.seek(handle, 0, SeekFrom::End);
  throwIfFailed(end.condition);
  std::uint64_t length = end.value;
  std::uint64_t start = length < kAppendWindow ? 0 : length - kAppendWindow;
  auto moved = fs_.seek(handle, static_cast<std::int64_t>(start), SeekFrom::Start);
  throwIfFailed(moved.condition);

  Text tail(static_cast<std::size_t>(length - start), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    auto read = fs_.read(handle, tail.data() + got, tail.size() - got);
    throwIfFailed(read.condition);
    if (read.value == 0) break;
    got += read.value;
  }
  tail.resize(got);

  auto mark = tail.find(kEndOfFile);
  std::uint64_t position = mark == Text::npos ? length : start + mark;
  moved = fs_.seek(handle, static_cast<std::int64_t>(position), SeekFrom::Start);
  throwIfFailed(moved.condition);
  return position;
}

void DiskFiles::write(int channel, const Text& bytes) {
  channels_.get<DiskFile>(channel).write(bytes);
}

void DiskFiles::removeIfCreated(int channel) {
  auto* file = dynamic_cast<DiskFile*>(channels_.find(channel));
  if (file == nullptr) return;
  const std::string path = file->takeCreatedPath();
  if (!path.empty()) fs_.remove(path);
}

Text DiskFiles::read(int channel, int n) {
  return channels_.get<DiskFile>(channel).read(n);
}

std::int32_t DiskFiles::length(int channel) {
  return channels_.get<DiskFile>(channel).length();
}

void DiskFiles::rewind(int channel) {
  channels_.get<DiskFile>(channel).rewind();
}

std::uint64_t DiskFiles::position(int channel) {
  return channels_.get<DiskFile>(channel).position();
}

}  // namespace vorlix
