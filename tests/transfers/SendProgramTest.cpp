// The full-screen send of a tokenised BASIC program: its listing goes on the line, and a file
// that looks tokenised but does not parse goes as it is, as every other file does.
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

TEST(SendProgram, OneThatDoesNotParseGoesAsItIs) {
  TransferWorld w;
  Text broken = kProgram;
  broken[21] = static_cast<char>(byteAt(broken, 21) + 1);  // the second line's link
  w.fs.addFile("/work/PROG.BA", broken + kProgram);
  w.keyboard.type("prog.ba\rgy");
  auto ctx = w.context();
  sendTransfer(ctx);
  EXPECT_EQ(w.driver.sent(1), broken + kProgram + "\x1a");
  EXPECT_NE(rowHolding(w, "Press <ENTER> on the laptop"), 0);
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
