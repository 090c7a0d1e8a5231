// What a command tells before it waits: where the bytes go and what to do on either laptop,
// in lines within 80 columns, broken at blanks, the phrase a user waits for on one line.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/LaptopSteps.h"

namespace vorlix {
namespace {

TransferOptions options(CommandKind kind, const std::string& file, bool fast) {
  TransferOptions o;
  o.kind = kind;
  o.file = file;
  o.fast = fast;
  return o;
}

TEST(LaptopSteps, ASendAsksForTheLoadFirst) {
  EXPECT_EQ(laptopSteps(options(CommandKind::Send, "prog.ba", true), "COM1 (/dev/ttyUSB0)"),
            "vorlix: sending prog.ba to the laptop on COM1 (/dev/ttyUSB0) at 19200 bit/s.\n"
            "On the laptop first: F2 (Load) in BASIC or TEXT, or LOAD \"COM:98N1E\" in BASIC;\n"
            "answer COM:98N1E on a Model 100, COM:98N1ENN on a Tandy 200.\n"
            "The send starts now.\n");
}

TEST(LaptopSteps, AReceiveAsksForTheSaveNow) {
  EXPECT_EQ(laptopSteps(options(CommandKind::Receive, "in.do", false), "COM2 (/dev/ttyS1)"),
            "vorlix: receiving into in.do from the laptop on COM2 (/dev/ttyS1) at 9600 bit/s.\n"
            "On the laptop now: F3 (Save) in BASIC or TEXT, or SAVE \"COM:88N1E\" in BASIC;\n"
            "answer COM:88N1E on a Model 100, COM:88N1ENN on a Tandy 200.\n"
            "Waiting for its bytes...\n");
}

TEST(LaptopSteps, TheStandardStreamsAreNamedAsSuch) {
  const std::string send = laptopSteps(options(CommandKind::Send, "-", false), "COM1");
  EXPECT_EQ(send.rfind("vorlix: sending standard input to the laptop on COM1 at 9600", 0), 0u)
      << send;
  const std::string receive = laptopSteps(options(CommandKind::Receive, "-", false), "COM1");
  EXPECT_EQ(receive.rfind("vorlix: receiving into standard output from the laptop on COM1", 0), 0u)
      << receive;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines joined again with blanks: the words as they were, none cut.
std::string joined(const std::string& text) {
  std::string all;
  for (const std::string& line : linesOf(text)) all += (all.empty() ? "" : " ") + line;
  return all;
}

struct StepsCase {
  CommandKind kind;
  bool fast;
  std::string file;
  std::string port;
  std::string phrase;  // stays on one line
};

void PrintTo(const StepsCase& c, std::ostream* os) {
  *os << (c.kind == CommandKind::Send ? "send " : "receive ") << c.file << " on " << c.port;
}

class StepLines : public ::testing::TestWithParam<StepsCase> {};

TEST_P(StepLines, FitEightyColumnsWithTheirWordsWhole) {
  const StepsCase& c = GetParam();
  TransferOptions options;
  options.kind = c.kind;
  options.fast = c.fast;
  options.file = c.file;
  const std::string text = laptopSteps(options, c.port);
  ASSERT_EQ(text.back(), '\n');
  for (const std::string& line : linesOf(text)) EXPECT_LE(line.size(), 80u) << line;
  const bool send = c.kind == CommandKind::Send;
  const std::string params = c.fast ? "COM:98N1E" : "COM:88N1E";
  const std::string expected =
      std::string(send ? "vorlix: sending " : "vorlix: receiving into ") + c.file +
      (send ? " to" : " from") + " the laptop on " + c.port + " at " + (c.fast ? "19200" : "9600") +
      " bit/s. " + (send ? "On the laptop first: F2 (Load)" : "On the laptop now: F3 (Save)") +
      " in BASIC or TEXT, or " + (send ? "LOAD" : "SAVE") + " \"" + params +
      "\" in BASIC; answer " + params + " on a Model 100, " + params + "NN on a Tandy 200. " +
      c.phrase;
  EXPECT_EQ(joined(text), expected);
  bool phraseWhole = false;
  for (const std::string& line : linesOf(text)) {
    phraseWhole = phraseWhole || line.find(c.phrase) != std::string::npos;
  }
  EXPECT_TRUE(phraseWhole) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepLines,
    ::testing::Values(StepsCase{CommandKind::Send, true, "prog.ba", "COM1 (/dev/ttyUSB0)",
                                "The send starts now."},
                      StepsCase{CommandKind::Receive, true, "prog.ba", "COM1 (/dev/ttyUSB0)",
                                "Waiting for its bytes..."},
                      StepsCase{
                          CommandKind::Send, false, "a-rather-long-name-for-a-basic-program.ba",
                          "COM4 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)",
                          "The send starts now."},
                      StepsCase{CommandKind::Receive, false, "x.do", "COM2 (/dev/ttyS1)",
                                "Waiting for its bytes..."}));

}  // namespace
}  // namespace vorlix
