#include <gtest/gtest.h>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/FakeFileSystem.h"
#include "diskfiles/NameResolver.h"

namespace vorlix {
namespace {

using testsupport::FakeFileSystem;
using testsupport::FsOp;

using testsupport::failureOf;

TEST(SplitName, SeparatorsAndDrives) {
  SplitName a = splitName("\\DOCS/SUB\\\\A.DO");
  EXPECT_TRUE(a.absolute);
  EXPECT_EQ(a.components, (std::vector<Text>{"DOCS", "SUB", "A.DO"}));
  SplitName b = splitName("docs\\");
  EXPECT_FALSE(b.absolute);
  EXPECT_EQ(b.components, (std::vector<Text>{"docs"}));
  EXPECT_TRUE(splitName("").components.empty());
  EXPECT_EQ(splitName("1:X").components, (std::vector<Text>{"1:X"}));  // not a drive
  EXPECT_EQ(splitName(" A:X").components, (std::vector<Text>{" A:X"}));
  for (const char* drive : {"A:X", "a:", "C:\\DOCS\\A.DO", "z:/x"}) {
    EXPECT_EQ(failureOf([&] { splitName(drive); }), 68) << drive;
  }
}

class NameResolverTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  NameResolver resolver{fs};
};

TEST_F(NameResolverTest, FindsAnExistingFileWhateverItsCase) {
  fs.addFile("/work/notes.do");
  EXPECT_EQ(resolver.resolveFile("NOTES.DO"), "notes.do");
  EXPECT_EQ(resolver.resolveFile("Notes.Do"), "notes.do");
}

TEST_F(NameResolverTest, ExactSpellingWinsThenLowestByteOrder) {
  fs.addFile("/work/notes.do");
  fs.addFile("/work/NOTES.DO");
  fs.addFile("/work/Notes.do");
  EXPECT_EQ(resolver.resolveFile("NOTES.DO"), "NOTES.DO");
  EXPECT_EQ(resolver.resolveFile("notes.do"), "notes.do");
  EXPECT_EQ(resolver.resolveFile("NoTeS.DO"), "NOTES.DO");  // lowest of the three

  FakeFileSystem other;
  other.addFile("/work/notes.do");
  other.addFile("/work/Notes.do");
  EXPECT_EQ(NameResolver(other).resolveFile("NOTES.DO"), "Notes.do");
}

TEST_F(NameResolverTest, ByteOrderIsTheCodePagesNotUtf8s) {
  // é is 130 and É is 144 in the code page, but É sorts first in UTF-8.
  fs.addFile("/work/caf\xC3\xA9");
  fs.addFile("/work/caf\xC3\x89");
  EXPECT_EQ(resolver.resolveFile("CAF\x90"), "caf\xC3\xA9");
  EXPECT_EQ(resolver.resolveFile("caf\x90"), "caf\xC3\x89");  // spelt exactly
}

TEST_F(NameResolverTest, NamesThatShowAlikeGoByTheirLinuxBytes) {
  fs.addFile("/work/\xE2\x98\xBA");  // the glyph of byte 1
  fs.addFile("/work/\x01");          // byte 1 itself
  EXPECT_EQ(resolver.resolveFile("\x01"), "\x01");
}

TEST_F(NameResolverTest, AccentedNamesMatchTheirUtf8Entries) {
  fs.addFile("/work/caf\xC3\xA9.do");
  EXPECT_EQ(resolver.resolveFile("CAF\x90.DO"), "caf\xC3\xA9.do");
  EXPECT_EQ(resolver.resolveFile("CAF\x90.TXT"), "CAF\xC3\x89.TXT");  // new, as given
}

TEST_F(NameResolverTest, DirectoriesOnTheWay) {
  fs.addFile("/work/Docs/Sub/a.do");
  EXPECT_EQ(resolver.resolveFile("DOCS\\SUB\\A.DO"), "Docs/Sub/a.do");
  EXPECT_EQ(resolver.resolveFile("docs/sub/NEW.DO"), "Docs/Sub/NEW.DO");
  EXPECT_EQ(resolver.resolveFile("\\WORK\\DOCS\\X"), "/work/Docs/X");
  EXPECT_EQ(resolver.resolveFile("..\\WORK\\DOCS\\SUB\\A.DO"), "../work/Docs/Sub/a.do");
  EXPECT_EQ(resolver.resolveDirectory("DOCS\\SUB\\"), "Docs/Sub");
  EXPECT_EQ(resolver.resolveDirectory(""), ".");
  EXPECT_EQ(resolver.resolveDirectory("\\"), "/");
}

TEST_F(NameResolverTest, MissingDirectoryIs76) {
  fs.addFile("/work/Docs/a.do");
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("NONE\\A.DO"); }), 76);
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("DOCS\\NONE\\A.DO"); }), 76);
  EXPECT_EQ(failureOf([&] { resolver.resolveDirectory("DOCS\\NONE"); }), 76);
  // A file used as a directory.
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("DOCS\\A.DO\\B"); }), 76);
}

TEST_F(NameResolverTest, StandInEntriesAreNeverChosen) {
  fs.addFile("/work/bad\xFF.do");
  fs.addFile("/work/snow\xE2\x98\x83");
  EXPECT_EQ(resolver.resolveFile("BAD\xFE.DO"), "BAD\xE2\x96\xA0.DO");
  EXPECT_EQ(resolver.resolveFile("SNOW\xFE"), "SNOW\xE2\x96\xA0");
}

TEST_F(NameResolverTest, ARefusedListingKeepsTheTypedSpelling) {
  fs.addFile("/work/locked/notes.do");
  fs.failAlways(FsOp::ListDirectory, FsCondition::AccessDenied, "/work/locked");
  EXPECT_EQ(resolver.resolveFile("LOCKED\\NOTES.DO"), "locked/NOTES.DO");
}

TEST_F(NameResolverTest, OtherListingFailuresKeepTheirNumbers) {
  fs.failNext(FsOp::ListDirectory, FsCondition::Io);
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("A.DO"); }), 57);
  fs.failNext(FsOp::ListDirectory, FsCondition::TooManyOpen);
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("A.DO"); }), 67);
}

TEST_F(NameResolverTest, NamesLinuxCannotHold) {
  EXPECT_EQ(failureOf([&] { resolver.resolveFile(Text("A\0B", 3)); }), 64);
  EXPECT_EQ(failureOf([&] { resolver.resolveFile("B:NOTES.DO"); }), 68);
}

}  // namespace
}  // namespace vorlix
