#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <utility>

#include "core/Failure.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

using testsupport::writeFile;

TEST(LinuxFileSystem, SystemErrorCodesBecomeConditions) {
  const std::vector<std::pair<int, FsCondition>> table = {
      {0, FsCondition::None},
      {ENOENT, FsCondition::NotFound},
      {ENOTDIR, FsCondition::PathNotFound},
      {EACCES, FsCondition::AccessDenied},
      {EPERM, FsCondition::AccessDenied},
      {EISDIR, FsCondition::AccessDenied},
      {EMFILE, FsCondition::TooManyOpen},
      {ENFILE, FsCondition::TooManyOpen},
      {EROFS, FsCondition::ReadOnlyFs},
      {ENOSPC, FsCondition::NoSpace},
      {EDQUOT, FsCondition::NoSpace},
      {EFBIG, FsCondition::NoSpace},
      {EIO, FsCondition::Io},
      {ENAMETOOLONG, FsCondition::NameTooLong},
      {ETXTBSY, FsCondition::Busy},
      {EBUSY, FsCondition::Busy},
      {EAGAIN, FsCondition::Busy},
      {EBADF, FsCondition::InvalidHandle},
      {ENXIO, FsCondition::Other},
      {EINVAL, FsCondition::Other},
  };
  for (const auto& [code, condition] : table) {
    EXPECT_EQ(LinuxFileSystem::conditionFor(code), condition) << "errno " << code;
  }
}

class LinuxFileSystemTest : public ::testing::Test {
 protected:
  testsupport::TempDirectory dir;
  LinuxFileSystem fs;
};

TEST_F(LinuxFileSystemTest, MissingFileAgainstMissingDirectory) {
  writeFile("plain", "x");
  EXPECT_EQ(fs.open("absent", Access::ReadOnly, false).condition, FsCondition::NotFound);
  EXPECT_EQ(fs.open("nodir/absent", Access::ReadOnly, false).condition, FsCondition::PathNotFound);
  EXPECT_EQ(fs.open("nodir/absent", Access::WriteOnly, true).condition, FsCondition::PathNotFound);
  EXPECT_EQ(fs.open("plain/absent", Access::ReadOnly, false).condition, FsCondition::PathNotFound);
  EXPECT_EQ(fs.kindOfPath("absent").condition, FsCondition::NotFound);
  EXPECT_EQ(fs.listDirectory("absent").condition, FsCondition::NotFound);
  EXPECT_EQ(fs.listDirectory("plain").condition, FsCondition::PathNotFound);
  EXPECT_EQ(fs.open(std::string(300, 'n'), Access::ReadOnly, false).condition,
            FsCondition::NameTooLong);
}

TEST_F(LinuxFileSystemTest, ADirectoryCannotBeOpenedForWriting) {
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  EXPECT_EQ(fs.open("folder", Access::WriteOnly, false).condition, FsCondition::AccessDenied);
  EXPECT_EQ(fs.open("folder", Access::ReadWrite, false).condition, FsCondition::AccessDenied);
  auto reading = fs.open("folder", Access::ReadOnly, false);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(fs.kindOf(reading.value).value, FileKind::Directory);
  EXPECT_EQ(fs.close(reading.value), FsCondition::None);
}

TEST_F(LinuxFileSystemTest, HandlesAreCloseOnExecAndBlocking) {
  writeFile("plain", "x");
  auto opened = fs.open("plain", Access::ReadWrite, false);
  ASSERT_TRUE(opened.ok());
  EXPECT_NE(::fcntl(opened.value, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(::fcntl(opened.value, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fs.close(opened.value), FsCondition::None);
  EXPECT_EQ(fs.close(opened.value), FsCondition::InvalidHandle);
}

TEST_F(LinuxFileSystemTest, AFifoOpenReturnsAtOnce) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  auto attempt = std::async(std::launch::async, [&] {
    // No reader: writing would have to wait for one, so the open is refused.
    FsCondition writing = fs.open("pipe", Access::WriteOnly, false).condition;
    auto reading = fs.open("pipe", Access::ReadOnly, false);
    FileKind kind = reading.ok() ? fs.kindOf(reading.value).value : FileKind::Regular;
    if (reading.ok()) fs.close(reading.value);
    return std::make_pair(writing, kind);
  });
  if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int partner = ::open("pipe", O_RDWR | O_NONBLOCK);  // frees the blocked open
    attempt.wait();
    ::close(partner);
    FAIL() << "the open of a FIFO blocked";
  }
  auto [writing, kind] = attempt.get();
  EXPECT_EQ(writing, FsCondition::Other);
  EXPECT_EQ(kind, FileKind::Other);
  EXPECT_EQ(fs.kindOfPath("pipe").value, FileKind::Other);
}

TEST_F(LinuxFileSystemTest, ListingAndKinds) {
  writeFile("b", "x");
  writeFile("a", "x");
  ASSERT_EQ(::mkdir("d", 0755), 0);
  ASSERT_EQ(::symlink("a", "link"), 0);
  auto listing = fs.listDirectory(".");
  ASSERT_TRUE(listing.ok());
  std::vector<std::string> names = listing.value;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d", "link"}));
  EXPECT_EQ(fs.kindOfPath("link").value, FileKind::Regular);
  EXPECT_EQ(fs.kindOfPath("d").value, FileKind::Directory);
  EXPECT_EQ(fs.kindOfPath("/dev/null").value, FileKind::CharDevice);
}

TEST_F(LinuxFileSystemTest, ReadWriteSeekTruncate) {
  auto opened = fs.open("f", Access::ReadWrite, true);
  ASSERT_TRUE(opened.ok());
  FileHandle h = opened.value;
  EXPECT_EQ(fs.write(h, "hello", 5).value, 5u);
  EXPECT_EQ(fs.seek(h, 0, SeekFrom::End).value, 5u);
  EXPECT_EQ(fs.seek(h, 1, SeekFrom::Start).value, 1u);
  char buffer[8] = {};
  EXPECT_EQ(fs.read(h, buffer, sizeof buffer).value, 4u);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  EXPECT_EQ(fs.truncate(h, 2), FsCondition::None);
  EXPECT_EQ(fs.seek(h, 0, SeekFrom::End).value, 2u);
  EXPECT_EQ(fs.close(h), FsCondition::None);
  EXPECT_EQ(testsupport::readFile("f"), "he");
}

TEST_F(LinuxFileSystemTest, TooManyOpenFilesIs67) {
  writeFile("A.DO", "x");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

  auto opened = fs.open("A.DO", Access::ReadOnly, false);
  int number = 0;
  {
    ChannelList channels;
    DiskFiles files(channels, fs);
    try {
      files.open("A.DO", 2, OpenMode::Binary);
    } catch (const Failure& failure) {
      number = failure.number();
    }
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(opened.condition, FsCondition::TooManyOpen);
  EXPECT_EQ(number, 67);
}

}  // namespace
}  // namespace vorlix
