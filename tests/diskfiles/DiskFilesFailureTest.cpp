// Disk channels over the in-memory file system: every system failure and its number.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/DiskFile.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/FakeFileSystem.h"

namespace vorlix {
namespace {

using testsupport::FakeFileSystem;
using testsupport::FsOp;

constexpr int kChannel = 2;

using testsupport::failureOf;

class DiskFilesFailureTest : public ::testing::Test {
 protected:
  DiskFile& file() { return channels.get<DiskFile>(kChannel); }

  FakeFileSystem fs;
  ChannelList channels;
  DiskFiles files{channels, fs};
};

struct OpenFailureCase {
  const char* what;
  std::function<void(FakeFileSystem&)> setUp;
  Text name;
  OpenMode mode;
  int number;
};

class OpenFailureTest : public DiskFilesFailureTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, FailsWithTheConditionsNumberAndLeavesNothingOpen) {
  const OpenFailureCase& c = GetParam();
  c.setUp(fs);
  EXPECT_EQ(failureOf([&] { files.open(c.name, kChannel, c.mode); }), c.number);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(fs.openHandles(), 0u);
}

void readOnlyFile(FakeFileSystem& fs) {
  fs.addFile("/work/RO.DO", "keep", true);
}
void readOnlyDirectory(FakeFileSystem& fs) {
  fs.addDirectory("/work/locked", true);
}
void always(FakeFileSystem& fs, FsOp op, FsCondition condition) {
  fs.failAlways(op, condition);
}
void existing(FakeFileSystem& fs) {
  fs.addFile("/work/A.DO",
             "abc\x1A"
             "def");
}

std::string caseName(const ::testing::TestParamInfo<OpenFailureCase>& param) {
  std::string name;
  for (char c : std::string(param.param.what)) name += std::isalnum(c) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"read-only file for output", readOnlyFile, "ro.do", OpenMode::Output, 75},
        OpenFailureCase{"read-only file for append", readOnlyFile, "ro.do", OpenMode::Append, 75},
        OpenFailureCase{"new file in a read-only directory", readOnlyDirectory, "LOCKED\\NEW.DO",
                        OpenMode::Output, 75},
        OpenFailureCase{
            "too many open files",
            [](FakeFileSystem& fs) { always(fs, FsOp::Open, FsCondition::TooManyOpen); }, "A.DO",
            OpenMode::Output, 67},
        OpenFailureCase{"read-only file system",
                        [](FakeFileSystem& fs) {
                          existing(fs);
                          always(fs, FsOp::Open, FsCondition::ReadOnlyFs);
                        },
                        "A.DO", OpenMode::Append, 70},
        OpenFailureCase{"locked",
                        [](FakeFileSystem& fs) { always(fs, FsOp::Open, FsCondition::Busy); },
                        "A.DO", OpenMode::Output, 70},
        OpenFailureCase{"I/O error in every Binary try",
                        [](FakeFileSystem& fs) { always(fs, FsOp::Open, FsCondition::Io); }, "A.DO",
                        OpenMode::Binary, 57},
        OpenFailureCase{
            "name too long",
            [](FakeFileSystem& fs) { always(fs, FsOp::Open, FsCondition::NameTooLong); }, "A.DO",
            OpenMode::Output, 64},
        OpenFailureCase{
            "no room to create",
            [](FakeFileSystem& fs) { fs.failCreate("/work/NEW.DO", FsCondition::NoSpace); },
            "NEW.DO", OpenMode::Output, 61},
        OpenFailureCase{"kind query fails",
                        [](FakeFileSystem& fs) {
                          existing(fs);
                          always(fs, FsOp::KindOf, FsCondition::Io);
                        },
                        "A.DO", OpenMode::Binary, 57},
        OpenFailureCase{"cutting fails",
                        [](FakeFileSystem& fs) {
                          existing(fs);
                          always(fs, FsOp::Truncate, FsCondition::Io);
                        },
                        "A.DO", OpenMode::Output, 57},
        OpenFailureCase{"seeking fails",
                        [](FakeFileSystem& fs) {
                          existing(fs);
                          always(fs, FsOp::Seek, FsCondition::Io);
                        },
                        "A.DO", OpenMode::Append, 57},
        OpenFailureCase{"reading the tail fails",
                        [](FakeFileSystem& fs) {
                          existing(fs);
                          always(fs, FsOp::Read, FsCondition::Io);
                        },
                        "A.DO", OpenMode::Append, 57},
        OpenFailureCase{"raw mode refused",
                        [](FakeFileSystem& fs) {
                          fs.addDevice("/work/TTY", true);
                          always(fs, FsOp::MakeRaw, FsCondition::Io);
                        },
                        "TTY", OpenMode::Binary, 57},
        OpenFailureCase{"append on a device", [](FakeFileSystem& fs) { fs.addDevice("/work/NUL"); },
                        "nul", OpenMode::Append, 54},
        OpenFailureCase{"a directory", [](FakeFileSystem& fs) { fs.addDirectory("/work/SUB"); },
                        "SUB", OpenMode::Binary, 75},
        OpenFailureCase{"a directory that turns up after the check",
                        [](FakeFileSystem& fs) {
                          fs.addDirectory("/work/SUB");
                          fs.failNext(FsOp::KindOfPath, FsCondition::NotFound);
                        },
                        "SUB", OpenMode::Binary, 75},
        OpenFailureCase{"a special file", [](FakeFileSystem& fs) { fs.addSpecial("/work/PIPE"); },
                        "PIPE", OpenMode::Output, 75}),
    caseName);

TEST_F(DiskFilesFailureTest, SpecialFilesAndDirectoriesAreNeverOpened) {
  fs.addSpecial("/work/PIPE");
  fs.addDirectory("/work/SUB");
  for (OpenMode mode : {OpenMode::Output, OpenMode::Append, OpenMode::Binary}) {
    EXPECT_EQ(failureOf([&] { files.open("pipe", kChannel, mode); }), 75);
    EXPECT_EQ(failureOf([&] { files.open("sub", kChannel, mode); }), 75);
  }
  EXPECT_EQ(fs.count(FsOp::Open), 0u);
}

TEST_F(DiskFilesFailureTest, BinaryTriesReadWriteThenWriteThenRead) {
  fs.addFile("/work/RO.DO", "only read", true);
  files.open("ro.do", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "only read");
  std::vector<Access> tried;
  for (const auto& call : fs.calls()) {
    if (call.op == FsOp::Open) tried.push_back(call.access);
  }
  EXPECT_EQ(tried, (std::vector<Access>{Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}));
}

TEST_F(DiskFilesFailureTest, BinaryOnAReadOnlyFileSystemSettlesForReading) {
  fs.addFile("/work/A.DO", "data");
  fs.failOpen("/work/A.DO", Access::ReadWrite, FsCondition::ReadOnlyFs);
  fs.failOpen("/work/A.DO", Access::WriteOnly, FsCondition::ReadOnlyFs);
  files.open("A.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "data");
}

TEST_F(DiskFilesFailureTest, BinaryTakesWriteOnlyWhenThatIsAllThereIs) {
  fs.addFile("/work/A.DO", "data");
  fs.failOpen("/work/A.DO", Access::ReadWrite, FsCondition::AccessDenied);
  files.open("A.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(fs.count(FsOp::Open), 2u);
  // The reading itself is the system's to refuse.
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 4); }), 51);
}

TEST_F(DiskFilesFailureTest, AnExistingFileInAReadOnlyDirectoryMayBeRewritten) {
  fs.addFile("/work/locked/A.DO", "old");
  fs.setReadOnly("/work/locked");
  files.open("LOCKED\\A.DO", kChannel, OpenMode::Output);
  files.write(kChannel, "new");
  channels.closeAll();
  EXPECT_EQ(fs.content("/work/locked/A.DO"), "new");
}

TEST_F(DiskFilesFailureTest, WriteFailures) {
  fs.addFile("/work/A.DO");
  files.open("A.DO", kChannel, OpenMode::Output);
  fs.failNext(FsOp::Write, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "abc"); }), 57);
  fs.failNext(FsOp::Write, FsCondition::NoSpace);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "abc"); }), 61);
  fs.failNext(FsOp::Write, FsCondition::ReadOnlyFs);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "abc"); }), 70);
  fs.failNext(FsOp::Truncate, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, ""); }), 57);
  EXPECT_EQ(file().position(), 0u);
}

TEST_F(DiskFilesFailureTest, AShortWriteIs61AndWhatWasStoredStays) {
  fs.addFile("/work/A.DO");
  files.open("A.DO", kChannel, OpenMode::Output);
  files.write(kChannel, "first-");
  fs.shortWriteNext(2);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "second"); }), 61);
  EXPECT_EQ(file().position(), 8u);
  channels.closeAll();
  EXPECT_EQ(fs.content("/work/A.DO"), "first-se");
}

TEST_F(DiskFilesFailureTest, AppendThenAShortWriteKeepsTheTail) {
  fs.addFile("/work/A.DO",
             "data\x1A"
             "tail-bytes");
  files.open("A.DO", kChannel, OpenMode::Append);
  EXPECT_EQ(file().position(), 4u);
  fs.shortWriteNext(1);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "XYZ"); }), 61);
  channels.closeAll();
  EXPECT_EQ(fs.content("/work/A.DO"), "dataXtail-bytes");
}

TEST_F(DiskFilesFailureTest, EachWriteAndReadIsOneCall) {
  fs.addFile("/work/A.DO");
  files.open("A.DO", kChannel, OpenMode::Output);
  files.write(kChannel, Text(5000, 'w'));
  ASSERT_EQ(fs.count(FsOp::Write), 1u);
  EXPECT_EQ(fs.calls().back().count, 5000u);
  channels.closeAll();

  files.open("A.DO", kChannel, OpenMode::Binary);
  std::size_t readsBefore = fs.count(FsOp::Read);
  EXPECT_EQ(files.read(kChannel, 24), Text(24, 'w'));
  EXPECT_EQ(fs.count(FsOp::Read), readsBefore + 1);
  EXPECT_EQ(files.read(kChannel, 0), "");
  EXPECT_EQ(fs.count(FsOp::Read), readsBefore + 1);  // nothing asked of the system
}

TEST_F(DiskFilesFailureTest, ReadAndLengthFailures) {
  fs.addFile("/work/A.DO", "abc");
  files.open("A.DO", kChannel, OpenMode::Binary);
  fs.failNext(FsOp::Read, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 3); }), 57);
  fs.failNext(FsOp::Seek, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { files.length(kChannel); }), 57);
  EXPECT_EQ(files.read(kChannel, 3), "abc");
  EXPECT_EQ(files.length(kChannel), 3);
}

TEST_F(DiskFilesFailureTest, AFailedCloseStepReportsItsNumberAndStillGivesTheHandleBack) {
  fs.addFile("/work/A.DO");
  files.open("A.DO", kChannel, OpenMode::Output);
  files.write(kChannel, "abc");
  fs.failNext(FsOp::Truncate, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { channels.closeAll(); }), 57);
  EXPECT_EQ(fs.openHandles(), 0u);
  // The failure stop closes again; the channel does nothing twice.
  channels.closeAllIgnoringFailures();
  EXPECT_EQ(fs.count(FsOp::Close), 1u);
  EXPECT_EQ(channels.size(), 0u);
}

TEST_F(DiskFilesFailureTest, AFailedCloseIsTheCloseStepsFailure) {
  fs.addFile("/work/A.DO", "abc");
  files.open("A.DO", kChannel, OpenMode::Binary);
  fs.failNext(FsOp::Close, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { channels.closeAll(); }), 57);
  EXPECT_EQ(fs.count(FsOp::Truncate), 0u);  // only Output is ended at its position
}

TEST_F(DiskFilesFailureTest, ATerminalGetsItsModeBackAtCloseOrWhenDropped) {
  fs.addDevice("/work/TTY", true);
  fs.deviceInput("/work/TTY") = "in";
  files.open("tty", kChannel, OpenMode::Binary);
  EXPECT_TRUE(fs.isRaw("/work/TTY"));
  EXPECT_TRUE(file().isDevice());
  EXPECT_EQ(files.read(kChannel, 24), "in");
  channels.closeAll();
  EXPECT_FALSE(fs.isRaw("/work/TTY"));
  EXPECT_EQ(fs.openHandles(), 0u);

  {
    ChannelList other;
    DiskFiles otherFiles(other, fs);
    otherFiles.open("TTY", kChannel, OpenMode::Binary);
    EXPECT_TRUE(fs.isRaw("/work/TTY"));
  }
  EXPECT_FALSE(fs.isRaw("/work/TTY"));
  EXPECT_EQ(fs.openHandles(), 0u);
}

TEST_F(DiskFilesFailureTest, ADeviceTakesWritesButHasNoEnd) {
  fs.addDevice("/work/NUL");
  files.open("NUL", kChannel, OpenMode::Output);
  files.write(kChannel, "abc");
  files.write(kChannel, "");
  EXPECT_EQ(files.length(kChannel), 0);
  channels.closeAll();
  EXPECT_EQ(fs.deviceOutput("/work/NUL"), "abc");
  EXPECT_EQ(fs.count(FsOp::Truncate), 0u);
  EXPECT_FALSE(fs.isRaw("/work/NUL"));
}

}  // namespace
}  // namespace vorlix
