#include "transfers/SendTraceLog.h"

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {

namespace {

// Opens the file for writing, created when missing.
FileHandle openForWriting(FileSystem& fs, const std::string& path) {
  FsResult<FileHandle> opened = fs.open(path, Access::WriteOnly, false);
  if (opened.condition == FsCondition::NotFound) opened = fs.open(path, Access::WriteOnly, true);
  throwIfFailed(opened.condition);
  return opened.value;
}

}  // namespace

void checkTraceFile(const TraceTarget& target) {
  FileSystem& fs = *target.fileSystem;
  // What the path names is asked before any open: a named pipe could hold an open up for good.
  const FsResult<FileKind> kind = fs.kindOfPath(target.path);
  if (kind.ok() && (kind.value == FileKind::CharDevice || kind.value == FileKind::Terminal))
    throw Failure(ErrorNumber::BadFileMode);
  if (kind.ok() && kind.value != FileKind::Regular) throw Failure(ErrorNumber::PathFileAccessError);
  const FileHandle handle = openForWriting(fs, target.path);
  const FsCondition emptied = fs.truncate(handle, 0);
  const FsCondition closed = fs.close(handle);
  throwIfFailed(emptied);
  throwIfFailed(closed);
}

SendTraceLog::SendTraceLog(const TraceTarget& target, Nanos start, std::string_view title)
    : fs_(*target.fileSystem), handle_(openForWriting(fs_, target.path)), start_(start) {
  if (!fs_.seek(handle_, 0, SeekFrom::End).ok()) writing_ = false;
  write("# " + std::string(title) + "\n# t_ms sent event detail\n");
}

SendTraceLog::~SendTraceLog() {
  fs_.close(handle_);
}

void SendTraceLog::xoff(Nanos at, std::int64_t sent) {
  line(at, sent, kTraceXoff);
}

void SendTraceLog::xon(Nanos at, std::int64_t sent) {
  line(at, sent, kTraceXon);
}

void SendTraceLog::pace(Nanos at, std::int64_t sent, double bytesPerSecond,
                        std::string_view reason) {
  line(at, sent, tracePaceEvent(bytesPerSecond, reason));
}

void SendTraceLog::line(Nanos at, std::int64_t sent, std::string_view event) {
  write(traceLine(at - start_, sent, event) + "\n");
}

void SendTraceLog::write(const std::string& text) {
  std::size_t done = 0;
  while (writing_ && done < text.size()) {
    const FsResult<std::size_t> wrote = fs_.write(handle_, text.data() + done, text.size() - done);
    if (!wrote.ok() || wrote.value == 0) writing_ = false;
    done += wrote.value;
  }
}

}  // namespace vorlix
