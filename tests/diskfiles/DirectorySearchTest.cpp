#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/FakeFileSystem.h"
#include "diskfiles/LinuxFileSystem.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

using testsupport::FakeFileSystem;
using testsupport::FsOp;

using testsupport::failureOf;

std::vector<Text> allMatches(DirectorySearch& search, const Text& pattern) {
  std::vector<Text> names;
  for (Text name = search.firstMatch(pattern); !name.empty(); name = search.nextMatch()) {
    names.push_back(name);
    if (names.size() > 1000) break;
  }
  return names;
}

class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.addFile("/work/b.txt");
    fs.addFile("/work/A.TXT");
    fs.addFile("/work/.hidden");
    fs.addFile("/work/.secret.txt");
    fs.addDirectory("/work/sub");
    fs.addFile("/work/sub/inner.do");
    fs.addDevice("/work/tty", true);
    fs.addDevice("/work/null");
    fs.addSpecial("/work/pipe");
    fs.addFile("/work/notes.do");
    fs.addFile("/work/README");
  }

  FakeFileSystem fs;
  DirectorySearch search{fs};
};

TEST_F(DirectorySearchTest, RegularVisibleFilesInDirectoryOrder) {
  EXPECT_EQ(allMatches(search, "*.*"), (std::vector<Text>{"b.txt", "A.TXT", "notes.do", "README"}));
  EXPECT_EQ(search.nextMatch(), "");  // stays at the end
}

TEST_F(DirectorySearchTest, PatternsSelect) {
  EXPECT_EQ(allMatches(search, "*.TXT"), (std::vector<Text>{"b.txt", "A.TXT"}));
  EXPECT_EQ(allMatches(search, "*"), (std::vector<Text>{"README"}));
  EXPECT_EQ(allMatches(search, "NOTES.DO"), (std::vector<Text>{"notes.do"}));
  EXPECT_EQ(allMatches(search, "?.TXT"), (std::vector<Text>{"b.txt", "A.TXT"}));
  EXPECT_TRUE(allMatches(search, "*.XYZ").empty());
}

TEST_F(DirectorySearchTest, NeverDirectoriesDevicesSpecialsOrHiddenNames) {
  for (const char* name : {"SUB", "TTY", "NULL", "PIPE", ".HIDDEN", ".SECRET.TXT", "sub"}) {
    EXPECT_EQ(search.firstMatch(name), "") << name;
  }
  EXPECT_EQ(fs.count(FsOp::Open), 0u);  // nothing is opened to find out, a FIFO least of all
}

TEST_F(DirectorySearchTest, DirectoryPaths) {
  EXPECT_EQ(allMatches(search, "SUB\\*.*"), (std::vector<Text>{"inner.do"}));
  EXPECT_EQ(allMatches(search, "sub/INNER.DO"), (std::vector<Text>{"inner.do"}));
  EXPECT_EQ(allMatches(search, "\\WORK\\*.DO"), (std::vector<Text>{"notes.do"}));
  EXPECT_EQ(allMatches(search, "SUB\\..\\*.DO"), (std::vector<Text>{"notes.do"}));
  EXPECT_TRUE(allMatches(search, "SUB\\").empty());  // no name pattern: nothing
}

TEST_F(DirectorySearchTest, FailuresOfTheSearch) {
  EXPECT_EQ(failureOf([&] { search.firstMatch("A:*.*"); }), 68);
  EXPECT_EQ(failureOf([&] { search.firstMatch("c:\\docs\\*.*"); }), 68);
  EXPECT_EQ(failureOf([&] { search.firstMatch("NONE\\*.*"); }), 76);
  EXPECT_EQ(failureOf([&] { search.firstMatch("NONE\\A.DO"); }), 76);
  EXPECT_EQ(failureOf([&] { search.firstMatch("NOTES.DO\\*.*"); }), 76);
  fs.failNext(FsOp::ListDirectory, FsCondition::AccessDenied, "/work/sub");
  EXPECT_EQ(failureOf([&] { search.firstMatch("SUB\\*.*"); }), 75);
  fs.failNext(FsOp::ListDirectory, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { search.firstMatch("*.*"); }), 57);
  fs.failNext(FsOp::KindOfPath, FsCondition::Io, "/work/A.TXT");
  EXPECT_EQ(failureOf([&] { search.firstMatch("*.*"); }), 57);
}

TEST_F(DirectorySearchTest, AFailedSearchLeavesNothingBehind) {
  EXPECT_EQ(search.firstMatch("*.*"), "b.txt");
  fs.failNext(FsOp::ListDirectory, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { search.firstMatch("*.*"); }), 57);
  EXPECT_EQ(search.nextMatch(), "");
}

TEST_F(DirectorySearchTest, EntriesGoneSinceTheListingAreSkipped) {
  fs.failNext(FsOp::KindOfPath, FsCondition::NotFound, "/work/b.txt");
  EXPECT_EQ(allMatches(search, "*.TXT"), (std::vector<Text>{"A.TXT"}));
}

TEST_F(DirectorySearchTest, StandInsAreListedButMatchOnlyWildcards) {
  FakeFileSystem other;
  other.addFile("/work/bad\xFF.do");
  other.addFile("/work/\xE2\x96\xA0.do");  // a real ■
  other.addFile("/work/caf\xC3\xA9.do");
  DirectorySearch s(other);
  EXPECT_EQ(allMatches(s, "*.*"), (std::vector<Text>{"bad\xFE.do", "\xFE.do", "caf\x82.do"}));
  EXPECT_EQ(allMatches(s, "BAD?.DO"), (std::vector<Text>{"bad\xFE.do"}));
  EXPECT_EQ(allMatches(s, "BAD*.DO"), (std::vector<Text>{"bad\xFE.do"}));
  EXPECT_TRUE(allMatches(s, "BAD\xFE.DO").empty());
  EXPECT_EQ(allMatches(s, "\xFE.DO"), (std::vector<Text>{"\xFE.do"}));
  EXPECT_EQ(allMatches(s, "CAF\x90.DO"), (std::vector<Text>{"caf\x82.do"}));
}

TEST(DirectorySearchOnLinux, FindsFilesAndLinksToFilesOnly) {
  testsupport::TempDirectory dir;
  testsupport::writeFile("plain.txt", "x");
  testsupport::writeFile(".hidden", "x");
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  ASSERT_EQ(::symlink("plain.txt", "link.txt"), 0);
  ASSERT_EQ(::symlink("folder", "dirlink"), 0);
  ASSERT_EQ(::symlink("missing", "dangling"), 0);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  LinuxFileSystem fs;
  DirectorySearch search(fs);
  std::vector<Text> names = allMatches(search, "*.*");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{"link.txt", "plain.txt"}));
  EXPECT_EQ(failureOf([&] { search.firstMatch("NONE\\*.*"); }), 76);
  EXPECT_EQ(allMatches(search, "FOLDER\\*.*"), std::vector<Text>{});
}

}  // namespace
}  // namespace vorlix
