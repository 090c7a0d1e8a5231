// Disk channels on real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/DiskFile.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

constexpr int kChannel = 2;

using testsupport::failureOf;

bool existsOnDisk(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

off_t sizeOnDisk(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return -1;
  return status.st_size;
}

class DiskFilesTest : public ::testing::Test {
 protected:
  DiskFile& file() { return channels.get<DiskFile>(kChannel); }

  testsupport::TempDirectory dir;
  LinuxFileSystem fs;
  ChannelList channels;
  DiskFiles files{channels, fs};
};

TEST_F(DiskFilesTest, OutputEmptiesAnExistingFileAtOnce) {
  writeFile("OUT.DO", "old contents");
  files.open("out.do", kChannel, OpenMode::Output);
  EXPECT_EQ(sizeOnDisk("OUT.DO"), 0);
  EXPECT_FALSE(file().isDevice());
  files.write(kChannel, "new");
  files.write(kChannel, Text("\x1A\r\n\0", 4));
  channels.closeAll();
  EXPECT_EQ(readFile("OUT.DO"), Text("new\x1A\r\n\0", 7));  // raw bytes, nothing added
}

TEST_F(DiskFilesTest, OutputCreatesAMissingFileUpperCasedWithUsualPermissions) {
  mode_t previous = ::umask(022);
  files.open("new.do", kChannel, OpenMode::Output);
  ::umask(previous);
  ASSERT_TRUE(existsOnDisk("NEW.DO"));
  EXPECT_FALSE(existsOnDisk("new.do"));
  EXPECT_EQ(sizeOnDisk("NEW.DO"), 0);
  struct stat status {};
  ASSERT_EQ(::stat("NEW.DO", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(DiskFilesTest, ClosingOutputEndsTheFileAtThePosition) {
  files.open("END.DO", kChannel, OpenMode::Output);
  files.write(kChannel, "abc");
  // Someone else lengthens the file; the close step cuts it back to what was written.
  int other = ::open("END.DO", O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "zzz", 3), 3);
  ::close(other);
  channels.closeAll();
  EXPECT_EQ(readFile("END.DO"), "abc");
  EXPECT_EQ(channels.size(), 0u);
}

struct AppendCase {
  const char* what;
  Text content;
  std::uint64_t position;
};

Text withMarks(std::size_t size, std::vector<std::size_t> marks) {
  Text text(size, 'x');
  for (std::size_t at : marks) text[at] = 26;
  return text;
}

class AppendTest : public DiskFilesTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTest, StartsAtTheFirstByte26AmongTheLast256) {
  const AppendCase& c = GetParam();
  writeFile("LOG.DO", c.content);
  files.open("LOG.DO", kChannel, OpenMode::Append);
  EXPECT_EQ(file().position(), c.position);
  EXPECT_EQ(sizeOnDisk("LOG.DO"), static_cast<off_t>(c.content.size()));  // not shortened

  files.write(kChannel, "NEW");
  channels.closeAll();
  Text expected = c.content;
  expected.replace(c.position, std::min<std::size_t>(3, expected.size() - c.position), "NEW");
  EXPECT_EQ(readFile("LOG.DO"), expected);  // what lay beyond the new bytes stays
}

std::string caseName(const ::testing::TestParamInfo<AppendCase>& param) {
  std::string name;
  for (char c : std::string(param.param.what)) name += std::isalnum(c) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AppendTest,
    ::testing::Values(AppendCase{"empty", "", 0}, AppendCase{"no mark", "abc", 3},
                      AppendCase{"short file",
                                 "ab\x1A"
                                 "cdefgh",
                                 2},
                      AppendCase{"mark first in a short file", withMarks(256, {0}), 0},
                      AppendCase{"mark first in 257", withMarks(257, {0}), 257},
                      AppendCase{"window starts at 1", withMarks(257, {1}), 1},
                      AppendCase{"mark only before the window", withMarks(300, {10}), 300},
                      AppendCase{"mark just before the window", withMarks(300, {43}), 300},
                      AppendCase{"mark at the window's start", withMarks(300, {44}), 44},
                      AppendCase{"two marks", withMarks(300, {100, 200}), 100},
                      AppendCase{"marks in and before", withMarks(300, {20, 299}), 299},
                      AppendCase{"mark is the last byte", withMarks(5000, {4999}), 4999}),
    caseName);

TEST_F(DiskFilesTest, AppendThenAnEmptyWriteCutsAtTheMark) {
  writeFile("LOG.DO",
            "kept\x1A"
            "gone");
  files.open("log.do", kChannel, OpenMode::Append);
  files.write(kChannel, "");
  EXPECT_EQ(readFile("LOG.DO"), "kept");
  channels.closeAll();
  EXPECT_EQ(readFile("LOG.DO"), "kept");
}

TEST_F(DiskFilesTest, AppendCreatesAMissingFile) {
  files.open("fresh.do", kChannel, OpenMode::Append);
  EXPECT_EQ(file().position(), 0u);
  files.write(kChannel, "hi");
  channels.closeAll();
  EXPECT_EQ(readFile("FRESH.DO"), "hi");
}

// A receive that got nothing takes away the file its open made, and only that one.
TEST_F(DiskFilesTest, RemoveIfCreatedTakesAwayOnlyAFileItsOpenMade) {
  struct Case {
    const char* name;
    bool existed;
    OpenMode mode;
  };
  for (const Case& c : {Case{"a new file, Output", false, OpenMode::Output},
                        Case{"a new file, Append", false, OpenMode::Append},
                        Case{"an existing file, Output", true, OpenMode::Output},
                        Case{"an existing file, Append", true, OpenMode::Append}}) {
    if (c.existed) writeFile("MAYBE.DO", "old");
    files.open("maybe.do", kChannel, c.mode);
    files.removeIfCreated(kChannel);
    EXPECT_EQ(existsOnDisk("MAYBE.DO"), c.existed) << c.name;
    // The channel still works, and a second call changes nothing.
    files.write(kChannel, "");
    if (!c.existed) writeFile("MAYBE.DO", "someone else's");
    files.removeIfCreated(kChannel);
    channels.closeAll();
    EXPECT_TRUE(existsOnDisk("MAYBE.DO")) << c.name;
    ::unlink("MAYBE.DO");
  }
}

TEST_F(DiskFilesTest, APathIsOpenedAsItStandsInEveryMode) {
  writeFile("lower.do",
            "kept\x1A"
            "old");
  writeFile("LOWER.DO", "other");
  files.openPath("lower.do", kChannel, OpenMode::Append);
  files.write(kChannel, "+new");
  channels.closeAll();
  EXPECT_EQ(readFile("lower.do"), "kept+new");
  EXPECT_EQ(readFile("LOWER.DO"), "other");

  files.openPath("new file*.do", kChannel, OpenMode::Output);  // no typed name's rules
  files.write(kChannel, "x");
  channels.closeAll();
  EXPECT_EQ(readFile("new file*.do"), "x");
  EXPECT_FALSE(existsOnDisk("NEW FILE*.DO"));

  files.openPath("lower.do", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 100), "kept+new");
  EXPECT_EQ(failureOf([&] { files.openPath("c.do", kChannel, OpenMode::Output); }), 55);
  channels.closeAll();
  EXPECT_EQ(failureOf([&] { files.openPath("no/such.do", kChannel, OpenMode::Output); }), 76);
}

TEST_F(DiskFilesTest, BinaryReadsWithoutChangingTheFile) {
  Text content = "0123456789\x1A\r\n";
  writeFile("SRC.DO", content);
  files.open("src.do", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.length(kChannel), 13);
  EXPECT_EQ(files.read(kChannel, 0), "");
  EXPECT_EQ(files.read(kChannel, 4), "0123");
  EXPECT_EQ(files.length(kChannel), 13);  // the position stays
  EXPECT_EQ(files.read(kChannel, 24), "456789\x1A\r\n");
  EXPECT_EQ(files.read(kChannel, 24), "");
  EXPECT_EQ(file().position(), 13u);
  channels.closeAll();
  EXPECT_EQ(readFile("SRC.DO"), content);
}

TEST_F(DiskFilesTest, RewindReadsTheFileAgainFromItsStart) {
  writeFile("SRC.BA", "0123456789");
  files.open("src.ba", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 4), "0123");
  files.rewind(kChannel);
  EXPECT_EQ(file().position(), 0u);
  EXPECT_EQ(files.read(kChannel, 24), "0123456789");
}

TEST_F(DiskFilesTest, LengthFollowsTheFileAsItGrows) {
  files.open("GROW.DO", kChannel, OpenMode::Output);
  EXPECT_EQ(files.length(kChannel), 0);
  files.write(kChannel, Text(1500, 'a'));
  EXPECT_EQ(files.length(kChannel), 1500);
  files.write(kChannel, "b");
  EXPECT_EQ(files.length(kChannel), 1501);
  channels.closeAll();
  EXPECT_EQ(sizeOnDisk("GROW.DO"), 1501);
}

TEST_F(DiskFilesTest, LengthBeyond32BitsFailsInsteadOfWrapping) {
  writeFile("BIG.DO", "");
  ASSERT_EQ(::truncate("BIG.DO", 0x7FFFFFFF), 0);  // sparse: takes no room
  files.open("BIG.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.length(kChannel), 0x7FFFFFFF);
  ASSERT_EQ(::truncate("BIG.DO", 0x80000000LL), 0);
  EXPECT_EQ(failureOf([&] { files.length(kChannel); }), 6);
}

TEST_F(DiskFilesTest, LayerOwnFailures) {
  writeFile("A.DO", "abc");
  EXPECT_EQ(failureOf([&] { files.open("", kChannel, OpenMode::Output); }), 64);
  EXPECT_EQ(failureOf([&] { files.open("A*.TXT", kChannel, OpenMode::Output); }), 64);
  EXPECT_EQ(failureOf([&] { files.open("A?.TXT", kChannel, OpenMode::Binary); }), 64);
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "x"); }), 52);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 1); }), 52);
  EXPECT_EQ(failureOf([&] { files.length(kChannel); }), 52);

  files.open("A.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(failureOf([&] { files.open("B.DO", kChannel, OpenMode::Output); }), 55);
  EXPECT_FALSE(existsOnDisk("B.DO"));  // refused before anything was made
  EXPECT_EQ(failureOf([&] { files.write(kChannel, "x"); }), 54);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 32751); }), 15);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, -1); }), 5);
  EXPECT_EQ(files.read(kChannel, 32750), "abc");
  channels.closeAll();

  files.open("A.DO", kChannel, OpenMode::Output);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 1); }), 54);
  channels.closeAll();
  files.open("A.DO", kChannel, OpenMode::Append);
  EXPECT_EQ(failureOf([&] { files.read(kChannel, 1); }), 54);
}

TEST_F(DiskFilesTest, TheNameIsCutTo255BytesFirst) {
  Text name(255, 'n');
  files.open(name + "*?", kChannel, OpenMode::Output);  // the wildcards fall beyond the cut
  channels.closeAll();
  EXPECT_TRUE(existsOnDisk(Text(255, 'N')));
}

TEST_F(DiskFilesTest, NamesMatchWhateverTheirCase) {
  writeFile("notes.do", "lower");
  files.open("NOTES.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "lower");
  channels.closeAll();
  files.open("Notes.Do", kChannel, OpenMode::Output);
  files.write(kChannel, "rewritten");
  channels.closeAll();
  EXPECT_EQ(readFile("notes.do"), "rewritten");
  EXPECT_FALSE(existsOnDisk("NOTES.DO"));
}

TEST_F(DiskFilesTest, ExactSpellingWinsThenLowestByteOrder) {
  writeFile("notes.do", "n");
  writeFile("Notes.do", "N-lower");
  files.open("notes.do", kChannel, OpenMode::Binary);  // upper-cased: no exact spelling
  EXPECT_EQ(files.read(kChannel, 24), "N-lower");
  channels.closeAll();
  writeFile("NOTES.DO", "exact");
  files.open("notes.do", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "exact");
}

TEST_F(DiskFilesTest, AccentedNamesAreUtf8OnDisk) {
  writeFile("caf\xC3\xA9.do", "coffee");
  files.open("caf\x82.do", kChannel, OpenMode::Binary);  // é in the code page
  EXPECT_EQ(files.read(kChannel, 24), "coffee");
  channels.closeAll();
  files.open("th\x82.do", kChannel, OpenMode::Output);
  channels.closeAll();
  EXPECT_TRUE(existsOnDisk("TH\xC3\x89.DO"));  // THÉ.DO
}

TEST_F(DiskFilesTest, FilesInDirectories) {
  ASSERT_EQ(::mkdir("Docs", 0755), 0);
  writeFile("Docs/memo.do", "memo");
  files.open("docs\\memo.do", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "memo");
  channels.closeAll();
  files.open("DOCS/NEW.DO", kChannel, OpenMode::Output);
  channels.closeAll();
  EXPECT_TRUE(existsOnDisk("Docs/NEW.DO"));
  std::string absolute = dir.path().string() + "/DOCS/MEMO.DO";
  files.open(absolute, kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "memo");
}

TEST_F(DiskFilesTest, MissingDirectoryAndDrive) {
  EXPECT_EQ(failureOf([&] { files.open("NONE\\A.DO", kChannel, OpenMode::Output); }), 76);
  EXPECT_EQ(failureOf([&] { files.open("A:NOTES.DO", kChannel, OpenMode::Output); }), 68);
  EXPECT_EQ(channels.size(), 0u);
}

TEST_F(DiskFilesTest, ANonRootUserIsRefusedAReadOnlyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  writeFile("RO.DO", "keep");
  ASSERT_EQ(::chmod("RO.DO", 0444), 0);
  EXPECT_EQ(failureOf([&] { files.open("RO.DO", kChannel, OpenMode::Output); }), 75);
  EXPECT_EQ(failureOf([&] { files.open("RO.DO", kChannel, OpenMode::Append); }), 75);
  files.open("RO.DO", kChannel, OpenMode::Binary);
  EXPECT_EQ(files.read(kChannel, 24), "keep");
}

TEST_F(DiskFilesTest, NullDeviceIsADevice) {
  files.open("/dev/null", kChannel, OpenMode::Output);
  EXPECT_TRUE(file().isDevice());
  EXPECT_EQ(files.length(kChannel), 0);
  files.write(kChannel, "discarded");
  files.write(kChannel, "");  // no end to set on a device
  EXPECT_EQ(files.length(kChannel), 0);
  channels.closeAll();

  EXPECT_EQ(failureOf([&] { files.open("/DEV/NULL", kChannel, OpenMode::Append); }), 54);
  EXPECT_EQ(channels.size(), 0u);

  files.open("/dev/null", kChannel, OpenMode::Binary);
  EXPECT_TRUE(file().isDevice());
  EXPECT_EQ(files.read(kChannel, 24), "");
}

}  // namespace
}  // namespace vorlix
