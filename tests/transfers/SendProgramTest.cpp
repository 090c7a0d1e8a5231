// The full-screen send of a tokenised BASIC program: its listing goes on the line, and one that
// does not parse stops the send before the transfer screen, with where it breaks on the screen.
#include <gtest/gtest.h>

#include "core/Failure.h"
#include "laptopfiles/TokenisedImage.h"
#include "transfers/ProgramListing.h"
#include "transfers/SendTransfer.h"
#include "transfers/TransferFixture.h"
#include "transfers/TransferScreen.h"

namespace vorlix {
namespace {

using testsupport::b;
using testsupport::TokenisedImage;
using testsupport::TransferWorld;

// Long enough for two chunks: "10 PRINT"HELLO, LAPTOP"\r\n20 GOTO 10\r\n" is 37 bytes.
const Text kProgram = TokenisedImage()
                          .line(10, b(0xA3) + "\"HELLO, LAPTOP\"")
                          .line(20, b(0x88) + " 10")
                          .end()
                          .bytes();
const std::string kListing = "10 PRINT\"HELLO, LAPTOP\"\r\n20 GOTO 10\r\n";

int rowHolding(TransferWorld& w, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (w.display.rowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

TEST(SendProgram, ATokenisedProgramGoesAsItsListing) {
  TransferWorld w;
  w.fs.addFile("/work/PROG.BA", kProgram);
  w.keyboard.type("prog.ba\rgy");
  auto ctx = w.context();
  sendTransfer(ctx);
  EXPECT_EQ(w.driver.sent(1), kListing + "\x1a");
  EXPECT_EQ(w.display.rowText(kCounterRow).substr(kCounterColumn - 1, 4), " 37 ");
  EXPECT_EQ(w.channels.size(), 0u);
}

TEST(SendProgram, OneThatDoesNotParseStopsBeforeTheTransferScreenAndSaysWhere) {
  TransferWorld w;
  Text broken = kProgram;
  broken[21] = static_cast<char>(byteAt(broken, 21) + 1);  // the second line's link
  w.fs.addFile("/work/PROG.BA", broken + kProgram);
  w.keyboard.type("prog.ba\rgy");
  auto ctx = w.context();
  try {
    sendTransfer(ctx);
    FAIL() << "expected 54";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 54);
    EXPECT_EQ(f.location(), CallSite::SendListProgram);
  }
  EXPECT_EQ(w.driver.sent(1), "");
  EXPECT_EQ(rowHolding(w, "Press <ENTER> on the laptop"), 0);
  const int row = rowHolding(w, "PROG.BA is a tokenised BASIC program that does not parse");
  ASSERT_NE(row, 0);
  EXPECT_EQ(w.display.rowText(row + 1).substr(0, 34),
            std::string(14, ' ') + "at offset 21 (0x15):");
  EXPECT_EQ(w.display.rowText(row + 2).substr(0, 64),
            std::string(14, ' ') + "the line's link does not lead to the line after it");
}

// Longer than one read of a disk channel takes: read in parts, listed whole.
TEST(SendProgram, AProgramLongerThanOneReadIsListedWhole) {
  TokenisedImage image;
  std::string expected;
  for (unsigned line = 1; line <= 1500; ++line) {
    const std::string text = "\"" + std::string(20, static_cast<char>('A' + line % 26)) + "\"";
    image.line(line, b(0xA3) + text);
    expected += std::to_string(line) + " PRINT" + text + "\r\n";
  }
  ASSERT_GT(image.bytes().size(), 32750u);
  TransferWorld w;
  w.fs.addFile("/work/LONG.BA", image.bytes());
  auto ctx = w.context();
  ctx.files.open("LONG.BA", kFileChannel, OpenMode::Binary);
  EXPECT_EQ(programListing(ctx), expected);
}

// Any other file is left at its start, for the send to read as ever.
TEST(SendProgram, AnyOtherFileIsLeftAtItsStart) {
  TransferWorld w;
  w.fs.addFile("/work/NOTES.DO", "NOTES\r\n");
  auto ctx = w.context();
  ctx.files.open("NOTES.DO", kFileChannel, OpenMode::Binary);
  EXPECT_EQ(programListing(ctx), std::nullopt);
  EXPECT_EQ(ctx.files.read(kFileChannel, 24), "NOTES\r\n");
}

}  // namespace
}  // namespace vorlix
