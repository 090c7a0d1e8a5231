// Who holds a device, found without opening it: a live UUCP lock file in either lock
// directory, or an flock on the device's node in /proc/locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/PortHolders.h"
#include "serial/ports/UucpLockFile.h"

namespace vorlix::testsupport {
namespace {

const std::string kById = "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";

pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The /proc/locks line of an flock by `pid` on the file at `path`, or of a wait for one.
std::string locksLine(int number, const std::string& path, pid_t pid, bool waiting = false) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  char line[160];
  std::snprintf(line, sizeof line, "%d: %sFLOCK  ADVISORY  WRITE %d %02x:%02x:%lu 0 EOF\n", number,
                waiting ? "-> " : "", static_cast<int>(pid), ::major(status.st_dev),
                ::minor(status.st_dev), static_cast<unsigned long>(status.st_ino));
  return line;
}

struct HolderCase {
  std::string name;
  std::string lockFile;  // below the root; empty for none
  bool livePid;
  bool expectHolder;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
  *os << c.name;
}

class PortHolderByLockFile : public ::testing::TestWithParam<HolderCase> {};

TEST_P(PortHolderByLockFile, OnlyALivePidHolds) {
  const HolderCase& c = GetParam();
  FakeSystemTree tree;
  tree.addAdapter(kById, "ttyUSB0", "ftdi_sio");
  const pid_t pid = c.livePid ? ::getpid() : endedProcess();
  if (!c.lockFile.empty()) tree.write(c.lockFile, uucpLockContent(pid));

  const auto holder = findPortHolder(tree.roots(), tree.byIdPath(kById));
  ASSERT_EQ(holder.has_value(), c.expectHolder);
  if (holder) {
    EXPECT_EQ(holder->pid, pid);
    EXPECT_EQ(holder->lockFile, tree.root() + "/" + c.lockFile);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortHolderByLockFile,
    ::testing::Values(HolderCase{"NoLockFile", "", true, false},
                      HolderCase{"LivePidInRunLock", "run/lock/LCK..ttyUSB0", true, true},
                      HolderCase{"LivePidInVarLock", "var/lock/LCK..ttyUSB0", true, true},
                      HolderCase{"StalePid", "run/lock/LCK..ttyUSB0", false, false},
                      HolderCase{"MinicomGivenTheByIdPath", "var/lock/LCK..serial_by-id_" + kById,
                                 true, true},
                      HolderCase{"AnotherDevicesLock", "run/lock/LCK..ttyUSB1", true, false}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(PortHolder, AnAliasLockCountsForTheDevice) {
  // minicom was given the by-id path; vorlix names the kernel device.
  FakeSystemTree tree;
  tree.addAdapter(kById, "ttyUSB0", "ftdi_sio");
  tree.write("run/lock/LCK..serial_by-id_" + kById, uucpLockContent(::getpid()));
  EXPECT_FALSE(findPortHolder(tree.roots(), tree.dev("ttyUSB0")).has_value());
  EXPECT_TRUE(findPortHolder(tree.roots(), tree.dev("ttyUSB0"), {tree.byIdPath(kById)}));
}

TEST(PortHolder, AnFlockOnTheNodeInProcLocksHolds) {
  FakeSystemTree tree;
  tree.addAdapter(kById, "ttyUSB0", "ftdi_sio");
  tree.addAdapter("usb-other-if00-port0", "ttyUSB1", "cp210x");
  const std::string node = tree.dev("ttyUSB0");
  tree.write("proc/locks", locksLine(1, tree.dev("ttyUSB1"), 400) + locksLine(2, node, 401));
  auto holder = findPortHolder(tree.roots(), tree.byIdPath(kById));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, 401);
  EXPECT_EQ(holder->lockFile, "");

  // A waiter holds nothing.
  tree.write("proc/locks", locksLine(2, node, 402, true));
  EXPECT_FALSE(findPortHolder(tree.roots(), node));
}

TEST(PortHolder, ProcLocksLinesAreMatchedByDeviceAndInode) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 812 00:1a:1043 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 733 fe:00:10953162 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 734 fe:00:10953162 0 EOF\n"
      "3: OFDLCK ADVISORY  READ  -1 00:05:88 0 EOF\n"
      "garbage\n";
  EXPECT_EQ(lockHolderIn(locks, 0xfe, 0, 10953162), 733);
  EXPECT_EQ(lockHolderIn(locks, 0, 0x1a, 1043), 812);
  EXPECT_EQ(lockHolderIn(locks, 0, 5, 88), -1);
  EXPECT_EQ(lockHolderIn(locks, 0xfe, 1, 10953162), std::nullopt);
  EXPECT_EQ(lockHolderIn(locks, 0xfe, 0, 1095316), std::nullopt);
  EXPECT_EQ(lockHolderIn("", 0, 5, 88), std::nullopt);
}

TEST(PortHolder, TheKernelsOwnProcLocksShowsARealFlock) {
  FakeSystemTree tree;
  tree.addAdapter(kById, "ttyUSB0", "ftdi_sio");
  SystemFolders roots = tree.roots();
  roots.proc = "/proc";
  EXPECT_FALSE(findPortHolder(roots, tree.byIdPath(kById)));
  const int fd = ::open(tree.dev("ttyUSB0").c_str(), O_RDONLY | O_CLOEXEC);  // a plain file
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto holder = findPortHolder(roots, tree.byIdPath(kById));
  ::close(fd);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_FALSE(findPortHolder(roots, tree.byIdPath(kById)));
}

}  // namespace
}  // namespace vorlix::testsupport
