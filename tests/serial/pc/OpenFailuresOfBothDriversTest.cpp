// A port that cannot be used gives the user the same error number whichever driver runs it:
// the Linux tty driver, or the PC UART driver on the emulated PC (VORLIX_DRIVER=pc).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/ChannelList.h"
#include "core/FailureOf.h"
#include "serial/SerialLink.h"
#include "serial/pc/EmulatedPcDriver.h"
#include "serial/ports/UucpLockFile.h"
#include "serial/tty/TtyPortDriver.h"
#include "support/DescriptorLimit.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

constexpr const char* kSpec = "com1:19200,n,8,1,ds,rs,cs,cd";

enum class Driver { Linux, Pc };

// Lock files go to `lockDir`, or to the system's lock directories when it is empty.
std::unique_ptr<PortDriver> makeDriver(Driver kind, const std::string& path,
                                       const std::string& lockDir = {}) {
  SystemFolders roots;
  if (!lockDir.empty()) roots.runLock = roots.varLock = lockDir;
  auto environment = [path](const char* name) -> const char* {
    return std::string(name) == "VORLIX_COM1" ? path.c_str() : "/nonexistent/vorlix-com";
  };
  if (kind == Driver::Linux) return std::make_unique<TtyPortDriver>(environment, roots);
  return makeEmulatedPcDriver(environment, roots);
}

// The number SerialLink::open ends with, 0 when it opened.
int openFailure(Driver kind, const std::string& path, const std::string& lockDir = {}) {
  auto driver = makeDriver(kind, path, lockDir);
  ChannelList channels;
  return failureOf([&] { SerialLink::open(channels, *driver, kSpec, 1, 1024); });
}

// What `call` returns (0 to 254) when run as an unprivileged user in a child process: root may
// open anything. -1 when the child could not be run so.
int asNobody(const std::function<int()>& call) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      _exit(255);
    }
    _exit(call());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

int openFailureAsNobody(Driver kind, const std::string& path) {
  return asNobody([&] { return openFailure(kind, path); });
}

class OpenFailures : public ::testing::TestWithParam<Driver> {
 protected:
  TempDirectory directory_{TempDirectory::KeepCurrent{}, "vorlix-open"};
  std::string dir_ = directory_.string();
  PseudoTerminal pty_;
};

TEST_P(OpenFailures, EachFaultHasOneNumber) {
  const std::string plainFile = dir_ + "/plain";
  std::ofstream(plainFile) << "x";
  const std::string link = dir_ + "/adapter";
  ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", link.c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
    int number;
  };
  for (const Case& c :
       {Case{"missing", "/nonexistent/vorlix-port", 68},
        Case{"adapter pulled out before the start", link, 68}, Case{"no path at all", "", 68},
        Case{"a plain file", plainFile, 68}, Case{"a directory", dir_, 68},
        Case{"a character device that is no tty", "/dev/null", 68},
        Case{"a free pseudo-terminal", pty_.slavePath(), 0}}) {
    EXPECT_EQ(openFailure(GetParam(), c.path), c.number) << c.what;
  }
}

TEST_P(OpenFailures, APortAnotherProgramHoldsIs55) {
  const int holder = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(openFailure(GetParam(), pty_.slavePath()), 55);
  ::close(holder);
  EXPECT_EQ(openFailure(GetParam(), pty_.slavePath()), 0);
}

TEST_P(OpenFailures, APortInAnotherProgramsLockFileIs55AndOursMarksItWhileOpen) {
  const std::string lockDir = dir_ + "/lock";
  std::filesystem::create_directory(lockDir);
  const std::string lockFile = lockDir + "/" + uucpLockNameFor(pty_.slavePath());
  std::ofstream(lockFile) << uucpLockContent(1);  // a live process: init
  EXPECT_EQ(openFailure(GetParam(), pty_.slavePath(), lockDir), 55);
  std::filesystem::remove(lockFile);

  auto driver = makeDriver(GetParam(), pty_.slavePath(), lockDir);
  ChannelList channels;
  SerialLink::open(channels, *driver, kSpec, 1, 1024);
  EXPECT_EQ(readUucpLockPid(lockFile), ::getpid());
  channels.closeAll();
  EXPECT_FALSE(std::filesystem::exists(lockFile));
}

TEST_P(OpenFailures, APortThatMayNotBeOpenedIs75) {
  ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0600), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0), 0);
  }
  EXPECT_EQ(openFailureAsNobody(GetParam(), pty_.slavePath()), 75);
}

// The errno a plain open(2) of `path` by an unprivileged user meets, 0 when it opened: what a
// program that takes no lock (minicom, a getty) sees.
int plainOpenErrorAsNobody(const std::string& path) {
  return asNobody([&] {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? 0 : errno;
  });
}

TEST_P(OpenFailures, WhileOpenTheDeviceRefusesOtherOpenersAndAfterwardsTakesThem) {
  ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0666), 0);
  auto driver = makeDriver(GetParam(), pty_.slavePath());
  {
    ChannelList channels;
    SerialLink::open(channels, *driver, kSpec, 1, 1024);
    EXPECT_EQ(plainOpenErrorAsNobody(pty_.slavePath()), EBUSY);
    channels.closeAll();
  }
  EXPECT_EQ(plainOpenErrorAsNobody(pty_.slavePath()), 0);
}

TEST_P(OpenFailures, APortThatVanishesWhileOpenIs57AtTheNextRead) {
  auto driver = makeDriver(GetParam(), pty_.slavePath());
  ChannelList channels;
  SerialLink& link = SerialLink::open(channels, *driver, kSpec, 1, 1024);
  pty_.closeFarEnd();
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);
}

// A driver is made at start-up; while the system refuses any of the descriptors it holds it
// fails with 7 at its own location, closing what it had opened, and with all of them it is made.
TEST_P(OpenFailures, ADriverWhoseDescriptorsAreRefusedFailsAtItsLocation) {
  const int openBefore = DescriptorLimit::openCount();
  int held = 0;
  {
    auto driver = makeDriver(GetParam(), pty_.slavePath());
    held = DescriptorLimit::openCount() - openBefore;
  }
  ASSERT_GT(held, 0);
  for (int spare = 0; spare <= held; ++spare) {
    SCOPED_TRACE(spare);
    CaughtFailure caught;
    {
      DescriptorLimit limit(spare);
      caught = failureOf([&] { makeDriver(GetParam(), pty_.slavePath()); });
    }
    const CaughtFailure expected =
        spare < held ? CaughtFailure{7, CallSite::PortDriverEvent} : CaughtFailure{};
    EXPECT_EQ(caught, expected);
    EXPECT_EQ(DescriptorLimit::openCount(), openBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OpenFailures, ::testing::Values(Driver::Linux, Driver::Pc),
                         [](const auto& testCase) {
                           return std::string(testCase.param == Driver::Linux ? "Linux" : "Pc");
                         });

}  // namespace
}  // namespace vorlix::testsupport
