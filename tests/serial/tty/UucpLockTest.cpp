// Taking and giving back the UUCP lock of a device, in lock directories of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/FailureOf.h"
#include "serial/ports/UucpLockFile.h"
#include "serial/tty/UucpLock.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testsupport::failureOf;
using testsupport::TempDirectory;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process id that no process has: a child that has been waited for.
pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class UucpLockTest : public ::testing::Test {
 protected:
  UucpLockTest() {
    fs::create_directories(root_ / "run" / "lock");
    fs::create_directories(root_ / "var" / "lock");
    // The device is named only, never made or opened: its lock file names come from its path.
    roots_.dev = (root_ / "dev").string();
    device_ = roots_.dev + "/ttyUSB7";
    roots_.runLock = (root_ / "run" / "lock").string();
    roots_.varLock = (root_ / "var" / "lock").string();
  }

  fs::path runLock() const { return roots_.runLock; }
  fs::path varLock() const { return roots_.varLock; }
  void writeLock(const fs::path& directory, const std::string& name, pid_t pid) {
    std::ofstream(directory / name) << uucpLockContent(pid);
  }

  TempDirectory directory_{TempDirectory::KeepCurrent{}, "vorlix-lock"};
  fs::path root_ = directory_.path();
  SystemFolders roots_;
  std::string device_;
};

TEST_F(UucpLockTest, MakesItsOwnFileWhileHeldAndRemovesItAfter) {
  const fs::path file = runLock() / "LCK..ttyUSB7";
  {
    UucpLock lock(device_, roots_);
    EXPECT_EQ(fs::path(lock.file()), file);
    EXPECT_EQ(contentOf(file), uucpLockContent(::getpid()));
    EXPECT_FALSE(fs::exists(varLock() / "LCK..ttyUSB7"));  // one file is enough
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UucpLockTest, ALiveHolderInEitherDirectoryKeepsThePortAndItsFile) {
  for (const fs::path& directory : {runLock(), varLock()}) {
    writeLock(directory, "LCK..ttyUSB7", 1);  // init never goes away
    EXPECT_EQ(failureOf([&] { UucpLock lock(device_, roots_); }), 55) << directory;
    EXPECT_EQ(contentOf(directory / "LCK..ttyUSB7"), uucpLockContent(1));
    fs::remove(directory / "LCK..ttyUSB7");
  }
}

TEST_F(UucpLockTest, AStaleFileIsClearedAndReplaced) {
  writeLock(runLock(), "LCK..ttyUSB7", goneProcess());
  writeLock(varLock(), "LCK..ttyUSB7", goneProcess());
  UucpLock lock(device_, roots_);
  EXPECT_EQ(contentOf(runLock() / "LCK..ttyUSB7"), uucpLockContent(::getpid()));
  EXPECT_FALSE(fs::exists(varLock() / "LCK..ttyUSB7"));
}

TEST_F(UucpLockTest, AFileThatAnotherProgramPutInItsPlaceIsLeftAlone) {
  const fs::path file = runLock() / "LCK..ttyUSB7";
  {
    UucpLock lock(device_, roots_);
    writeLock(runLock(), "LCK..ttyUSB7", 1);
  }
  EXPECT_EQ(contentOf(file), uucpLockContent(1));
}

TEST_F(UucpLockTest, WithoutAWritableDirectoryThePortIsUsedWithoutAFile) {
  roots_.runLock = (root_ / "missing").string();
  roots_.varLock = (root_ / "also-missing").string();
  UucpLock lock(device_, roots_);
  EXPECT_TRUE(lock.file().empty());
}

TEST_F(UucpLockTest, AVarLockThatLeadsToRunLockIsOneDirectory) {
  fs::remove(varLock());
  fs::create_directory_symlink(runLock(), varLock());
  writeLock(runLock(), "LCK..ttyUSB7", goneProcess());
  UucpLock lock(device_, roots_);
  EXPECT_EQ(contentOf(runLock() / "LCK..ttyUSB7"), uucpLockContent(::getpid()));
}

}  // namespace
}  // namespace vorlix
