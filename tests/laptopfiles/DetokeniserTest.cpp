#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laptopfiles/Detokeniser.h"
#include "laptopfiles/TokenisedImage.h"

namespace vorlix {
namespace {

using testsupport::b;
using testsupport::TokenisedImage;

const Text kPrint = b(0xA3);
const Text kGoto = b(0x88);
const Text kIf = b(0x8A);
const Text kThen = b(0xCD);
const Text kElse = b(0x91);
const Text kRem = b(0x8E);
const Text kData = b(0x83);
const Text kFor = b(0x81);
const Text kTo = b(0xC1);
const Text kNext = b(0x82);
const Text kEquals = b(0xDD);
const Text kPlus = b(0xD0);
const Text kComment = ":" + kRem + b(0xFF);  // how BASIC stores "'"

std::string listingOf(const Text& image) {
  const Detokenised program = detokenise(image);
  EXPECT_FALSE(program.broken) << describeBreak(*program.broken);
  return program.listing;
}

TEST(Detokeniser, ListsAProgramAsBasicsListShowsIt) {
  const Text image =
      TokenisedImage().line(10, kPrint + "\"HELLO\"").line(20, kGoto + " 10").end().bytes();
  const Detokenised program = detokenise(image);
  ASSERT_FALSE(program.broken);
  EXPECT_EQ(program.lineCount, 2);
  EXPECT_EQ(program.listing, "10 PRINT\"HELLO\"\r\n20 GOTO 10\r\n");
}

TEST(Detokeniser, ListsALoopWithItsOperatorsAndNumbersAsText) {
  const Text image = TokenisedImage(0xA001)
                         .line(100, kFor + " I" + kEquals + "1 " + kTo + " 10")
                         .line(110, "S" + kEquals + "S" + kPlus + "I")
                         .line(120, kNext + " I:" + kPrint + " S")
                         .line(65529, b(0x80))
                         .end()
                         .bytes();
  EXPECT_EQ(listingOf(image),
            "100 FOR I=1 TO 10\r\n110 S=S+I\r\n120 NEXT I:PRINT S\r\n65529 END\r\n");
}

// Strings, DATA and comments keep their bytes, a laptop's graphics characters (128 and up)
// among them; tokens count again after DATA's ":". The ":" BASIC puts before ELSE and "'"
// is not listed, but one the program has is.
TEST(Detokeniser, KeepsTheBytesOfStringsDataAndComments) {
  const Text image = TokenisedImage()
                         .line(10, kIf + " A" + kEquals + "1 " + kThen + " 20 :" + kElse + " 30")
                         .line(20, kPrint + " \"" + kGoto + ":" + kElse + "\"")
                         .line(30, kData + " 1,\"A:B\"," + b(0x9C) + ":" + kPrint)
                         .line(40, kRem + " " + kGoto + " AS IT IS" + kComment)
                         .line(50, kComment + b(0xA3) + " IT'S")
                         .line(60, kPrint + " X:" + kComment + "SUM")
                         .line(70, kIf + " X " + kThen + " 10::" + kElse + " 20")
                         .line(80, kPrint + "\"OPEN")
                         .end()
                         .bytes();
  EXPECT_EQ(listingOf(image),
            "10 IF A=1 THEN 20 ELSE 30\r\n"
            "20 PRINT \"" +
                kGoto + ":" + kElse +
                "\"\r\n"
                "30 DATA 1,\"A:B\"," +
                b(0x9C) +
                ":PRINT\r\n"
                "40 REM " +
                kGoto + " AS IT IS" + kComment +
                "\r\n"
                "50 '" +
                b(0xA3) +
                " IT'S\r\n"
                "60 PRINT X:'SUM\r\n"
                "70 IF X THEN 10:ELSE 20\r\n"
                "80 PRINT\"OPEN\r\n");
}

TEST(Detokeniser, TakesAFileThatEndsAfterItsLastLineOrWithPadding) {
  const Text lines = TokenisedImage().line(10, kPrint + "\"A\"").line(20, b(0x80)).bytes();
  const std::string expected = "10 PRINT\"A\"\r\n20 END\r\n";
  EXPECT_EQ(listingOf(lines), expected);
  EXPECT_EQ(listingOf(lines + Text(2, '\0') + Text(3, '\x1a') + Text(4, '\0')), expected);
}

TEST(Detokeniser, AnEmptyProgramListsNothing) {
  const Detokenised program = detokenise(Text(2, '\0'));
  ASSERT_FALSE(program.broken);
  EXPECT_EQ(program.lineCount, 0);
  EXPECT_EQ(program.listing, "");
}

TEST(Detokeniser, FollowsTheLinesNotTheAddressesTheirLinksHold) {
  // Saved from another place in memory: only the distances between the links count.
  const Text image = TokenisedImage(0xF000).line(5, kPrint).line(6, kPrint).end().bytes();
  EXPECT_EQ(listingOf(image), "5 PRINT\r\n6 PRINT\r\n");
}

TEST(Detokeniser, RefusesAnImageThatDoesNotParseAndSaysWhere) {
  const Text two = TokenisedImage().line(10, kPrint).line(20, kPrint).bytes();  // 6 + 6 bytes
  Text badLink = two;
  badLink[6] = static_cast<char>(byteAt(badLink, 6) + 1);
  Text lowNumber = two;
  lowNumber[8] = 10;
  const Text unended = b(0x20) + b(0x80) + b(30) + b(0) + kPrint;
  struct Case {
    const char* what;
    Text image;
    std::size_t offset;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"a line without its 0", two + unended, 12, "the line runs past the end of the file"},
      {"a link that leads elsewhere", badLink, 6,
       "the line's link does not lead to the line after it"},
      {"half a link", two + b(0x01), 12, "the file ends inside a line's link"},
      {"a link without its line number", two + b(0x30) + b(0x80) + b(0x05), 12,
       "the file ends inside a line's number"},
      {"bytes after the end", two + Text(2, '\0') + b(0x1a) + "10 REM", 14,
       "bytes follow the program's end"},
      {"a line number out of order", lowNumber, 8, "line 10 follows line 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Detokenised program = detokenise(c.image);
    ASSERT_TRUE(program.broken);
    EXPECT_EQ(program.broken->offset, c.offset);
    EXPECT_EQ(program.broken->problem, c.problem);
    EXPECT_EQ(program.listing, "");
  }
}

TEST(Detokeniser, DescribesABreakByItsOffset) {
  EXPECT_EQ(describeBreak(ProgramBreak{300, "the line runs past the end of the file"}),
            "at offset 300 (0x12C): the line runs past the end of the file");
}

}  // namespace
}  // namespace vorlix
