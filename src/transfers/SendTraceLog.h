#pragma once
// A send's trace in a file the user names: one line for every XOFF and XON the send saw and
// every change of its pace, each "t_ms sent event detail" (SendTrace.h): the milliseconds
// since the send began, the bytes sent by then, and what happened, e.g.
//   104.312000 150 XOFF
//   131.870000 150 XON
//   383.390000 400 pace 900 B/s pauses cost: what the laptop took
// Lines starting with "#" say what follows (the file, the speed, the pace it starts at).
//
// checkTraceFile refuses what is not a plain file before anything is written: 54 for a device,
// 75 for a directory, a named pipe or a socket, the file system's numbers otherwise; then the
// file is created or emptied. A write that fails later (a full disk) ends the trace, not the
// send.
#include <string>
#include <string_view>

#include "diskfiles/FileSystem.h"
#include "serial/SendTrace.h"

namespace vorlix {

// Where the traces go: no path, no trace.
struct TraceTarget {
  FileSystem* fileSystem = nullptr;
  std::string path;

  bool wanted() const { return fileSystem != nullptr && !path.empty(); }
};

// Checks the target's path, then creates or empties the file.
void checkTraceFile(const TraceTarget& target);

class SendTraceLog : public SendTrace {
 public:
  // Opens the checked file at its end; times count from `start`. The first line is "# " and
  // `title`.
  SendTraceLog(const TraceTarget& target, Nanos start, std::string_view title);
  ~SendTraceLog() override;
  SendTraceLog(const SendTraceLog&) = delete;
  SendTraceLog& operator=(const SendTraceLog&) = delete;

  void xoff(Nanos at, std::int64_t sent) override;
  void xon(Nanos at, std::int64_t sent) override;
  void pace(Nanos at, std::int64_t sent, double bytesPerSecond, std::string_view reason) override;

  // Whether every line so far was written.
  bool whole() const { return writing_; }

 private:
  void line(Nanos at, std::int64_t sent, std::string_view event);
  void write(const std::string& text);

  FileSystem& fs_;
  FileHandle handle_;
  Nanos start_;
  bool writing_ = true;
};

}  // namespace vorlix
