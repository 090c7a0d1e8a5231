// The commands' standard streams on real descriptors: the length of a redirected file, reads
// that a stop ends, write failures as the disk's numbers, and whether standard error is a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "commands/posix/StandardStreams.h"
#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

using testsupport::failureOf;
using testsupport::PseudoTerminal;
using testsupport::TempDirectory;

// A pipe closed at the end of the test.
struct Pipe {
  Pipe() {
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    closeReader();
    closeWriter();
  }
  void closeReader() {
    if (ends[0] >= 0) ::close(ends[0]);
    ends[0] = -1;
  }
  void closeWriter() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
  void put(const std::string& bytes) const {
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int ends[2] = {-1, -1};
};

TEST(StandardInput, ARedirectedFileHasTheLengthLeftFromItsPositionAPipeNone) {
  const TempDirectory dir(TempDirectory::KeepCurrent{}, "vorlix-streams");
  const std::string path = dir.string() + "/in.do";
  std::ofstream(path) << "0123456789";
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  StandardInput file(fd, -1);
  EXPECT_EQ(file.length(), 10);
  EXPECT_EQ(file.read(4), "0123");
  EXPECT_EQ(file.length(), 6);
  EXPECT_EQ(file.read(100), "456789");
  EXPECT_EQ(file.read(100), "") << "the end";
  ::close(fd);

  Pipe pipe;
  StandardInput piped(pipe.ends[0], -1);
  EXPECT_EQ(piped.length(), std::nullopt);
  pipe.put("abc");
  EXPECT_EQ(piped.read(2), "ab");
  EXPECT_EQ(piped.read(2), "c");
}

TEST(StandardInput, AStopEndsAReadThatWaitsForThePipe) {
  Pipe input;
  Pipe stop;
  StandardInput piped(input.ends[0], stop.ends[0]);
  stop.put("x");
  EXPECT_THROW(piped.read(10), StopRequested);
}

// Writes to a pipe whose reader has gone fail with EPIPE only while SIGPIPE is ignored, as the
// program has it.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() { previous_ = ::signal(SIGPIPE, SIG_IGN); }
  ~IgnoredSigpipe() { ::signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

TEST(StandardOutput, WriteFailuresCarryTheDisksNumbers) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  StandardOutput toFull(full);
  EXPECT_EQ(failureOf([&] { toFull.write("x"); }), 61);
  ::close(full);

  const IgnoredSigpipe ignored;
  Pipe pipe;
  pipe.closeReader();
  StandardOutput toGone(pipe.ends[1]);
  EXPECT_EQ(failureOf([&] { toGone.write("x"); }), 57);

  const int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  StandardOutput toReadOnly(readOnly);
  EXPECT_EQ(failureOf([&] { toReadOnly.write("x"); }), 75);
  ::close(readOnly);
}

TEST(StandardOutput, EveryByteReachesTheDescriptor) {
  Pipe pipe;
  StandardOutput out(pipe.ends[1]);
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  out.write(bytes);
  std::string got(256, '\0');
  ASSERT_EQ(::read(pipe.ends[0], got.data(), got.size()), 256);
  EXPECT_EQ(got, bytes);
}

TEST(StandardError, KnowsATerminalAndNeverFailsAWrite) {
  PseudoTerminal terminal(PseudoTerminal::Modes::AsOpened);
  StandardError onTerminal(terminal.slave());
  EXPECT_TRUE(onTerminal.isTerminal());
  onTerminal.write("on the terminal");
  EXPECT_EQ(terminal.readFar(15), "on the terminal");

  const IgnoredSigpipe ignored;
  Pipe pipe;
  StandardError onPipe(pipe.ends[1]);
  EXPECT_FALSE(onPipe.isTerminal());
  pipe.closeReader();
  EXPECT_NO_THROW(onPipe.write("nobody reads this"));
}

}  // namespace
}  // namespace vorlix
