// What a command tells before it waits: where the bytes go and what to do on either laptop.
#include <gtest/gtest.h>

#include <string>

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
            "answer COM:98N1E on a Model 100, COM:98N1ENN on a Tandy 200. The send starts "
            "now.\n");
}

TEST(LaptopSteps, AReceiveAsksForTheSaveNow) {
  EXPECT_EQ(laptopSteps(options(CommandKind::Receive, "in.do", false), "COM2 (/dev/ttyS1)"),
            "vorlix: receiving into in.do from the laptop on COM2 (/dev/ttyS1) at 9600 bit/s.\n"
            "On the laptop now: F3 (Save) in BASIC or TEXT, or SAVE \"COM:88N1E\" in BASIC;\n"
            "answer COM:88N1E on a Model 100, COM:88N1ENN on a Tandy 200. Waiting for its "
            "bytes...\n");
}

TEST(LaptopSteps, TheStandardStreamsAreNamedAsSuch) {
  const std::string send = laptopSteps(options(CommandKind::Send, "-", false), "COM1");
  EXPECT_EQ(send.rfind("vorlix: sending standard input to the laptop on COM1 at 9600", 0), 0u)
      << send;
  const std::string receive = laptopSteps(options(CommandKind::Receive, "-", false), "COM1");
  EXPECT_EQ(receive.rfind("vorlix: receiving into standard output from the laptop on COM1", 0), 0u)
      << receive;
}

}  // namespace
}  // namespace vorlix
