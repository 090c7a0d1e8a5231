// `vorlix send` of a tokenised BASIC program: its listing goes on the line, its bytes with
// --raw, and one that does not parse is refused before the port is opened.
#include <gtest/gtest.h>

#include "commands/CommandWorld.h"
#include "commands/SendCommand.h"
#include "core/ControlBytes.h"
#include "laptopfiles/TokenisedImage.h"

namespace vorlix::testsupport {
namespace {

const std::string kEnd(1, kEndOfFile);

// 10 PRINT"HI":GOTO 10, 20 REM as a disk drive keeps it.
const Text kProgram = TokenisedImage()
                          .line(10, b(0xA3) + "\"HI\":" + b(0x88) + " 10")
                          .line(20, b(0x8E) + " END")
                          .end()
                          .bytes();
const std::string kListing = "10 PRINT\"HI\":GOTO 10\r\n20 REM END\r\n";

class SendTokenisedTest : public ::testing::Test, public CommandWorld {
 protected:
  CommandOutcome send(const std::string& file) {
    options.kind = CommandKind::Send;
    options.file = file;
    CommandServices parts = services();
    return sendCommand(options, parts);
  }
  TransferOptions options;
};

TEST_F(SendTokenisedTest, ATokenisedProgramGoesAsItsListing) {
  fs.addFile("/work/prog.ba", kProgram);
  EXPECT_EQ(send("prog.ba"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(driver.sent(1), kListing + kEnd);
  EXPECT_NE(status.text.find("vorlix: prog.ba is a tokenised BASIC program: sending it as its "
                             "listing (34 bytes)\n"),
            std::string::npos)
      << status.text;
  EXPECT_NE(status.text.find("sent 34 bytes in "), std::string::npos) << status.text;
}

TEST_F(SendTokenisedTest, StandardInputIsListedToo) {
  input.bytes = kProgram;
  EXPECT_EQ(send("-"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(driver.sent(1), kListing + kEnd);
}

TEST_F(SendTokenisedTest, RawSendsTheBytesAsTheyAre) {
  fs.addFile("/work/prog.ba", kProgram);
  options.raw = true;
  EXPECT_EQ(send("prog.ba"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(driver.sent(1), kProgram + kEnd);
  EXPECT_EQ(status.text.find("listing"), std::string::npos) << status.text;
}

// Bytes that only begin like a program go as they are: no 0 byte, or longer than the
// laptop's memory (those are passed on as they are read).
TEST_F(SendTokenisedTest, FilesThatOnlyBeginLikeAProgramGoAsTheyAre) {
  const std::string graphics = "A" + b(0x9F) + b(0xF0) + "\r\n";
  const std::string large = kProgram + std::string(70000, 'x');
  fs.addFile("/work/doc.do", graphics);
  fs.addFile("/work/large.do", large);
  EXPECT_EQ(send("doc.do"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(send("large.do"), CommandOutcome::Done) << status.text;
  EXPECT_EQ(driver.sent(1), graphics + kEnd + large + kEnd);
}

TEST_F(SendTokenisedTest, OneThatDoesNotParseIsRefusedWithWhereItBreaks) {
  Text broken = kProgram;
  broken.resize(broken.size() - 3);  // the last line loses its 0 and the end
  fs.addFile("/work/prog.ba", broken);
  EXPECT_EQ(send("prog.ba"), CommandOutcome::Failed);
  EXPECT_EQ(status.text,
            "vorlix: prog.ba looks like a tokenised BASIC program but does not parse at offset "
            "15 (0xF): the line runs past the end of the file (--raw sends its bytes as they "
            "are)\n");
  EXPECT_FALSE(portStarted());
  EXPECT_EQ(driver.sent(1), "");
  EXPECT_EQ(fs.openHandles(), 0u);
}

// Standard input is read once the laptop's steps are told: the port is open, but no byte goes.
TEST_F(SendTokenisedTest, BrokenStandardInputIsRefusedBeforeAByteGoes) {
  input.bytes = kProgram.substr(0, 20);
  EXPECT_EQ(send("-"), CommandOutcome::Failed);
  const std::string refusal =
      "vorlix: standard input looks like a tokenised BASIC program but does not parse at offset "
      "15 (0xF): the line runs past the end of the file (--raw sends its bytes as they are)\n";
  ASSERT_GE(status.text.size(), refusal.size());
  EXPECT_EQ(status.text.substr(status.text.size() - refusal.size()), refusal) << status.text;
  EXPECT_NE(status.text.find("LOAD \"COM:88N1E\""), std::string::npos) << status.text;
  EXPECT_EQ(driver.sent(1), "");
  EXPECT_FALSE(driver.started(1));  // released
  EXPECT_EQ(channels.size(), 0u);
}

}  // namespace
}  // namespace vorlix::testsupport
