// The link-specification reader: every field and option, blanks, case, the cut at 255
// characters, and the faults that are error 64.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "serial/LinkSpec.h"
#include "serial/LinkTestSupport.h"

namespace vorlix::testsupport {
namespace {

using namespace lines;

// The settings of "COMn:speed,N,8,1" before any option.
LinkSettings plain(int port, long speed) {
  LinkSettings s;
  s.portNumber = port;
  s.speed = speed;
  s.dataBits = 8;
  s.parity = Parity::None;
  s.stopBits = 1;
  s.receiveMask = 0xFF;
  s.rtsRaised = true;
  s.requiredLines = kCts | kDsr;
  s.ctsTimeoutMs = 1000;
  s.dsrTimeoutMs = 1000;
  s.dcdTimeoutMs = 0;
  s.handshakeTimeoutMs = 1000;
  return s;
}

LinkSettings with(LinkSettings s, const std::function<void(LinkSettings&)>& change) {
  change(s);
  return s;
}

// What the system's own text gives: no lines, no time-outs, RTS low.
LinkSettings systemLink(int port, long speed) {
  return with(plain(port, speed), [](LinkSettings& s) {
    s.rtsRaised = false;
    s.requiredLines = 0;
    s.ctsTimeoutMs = s.dsrTimeoutMs = s.dcdTimeoutMs = s.handshakeTimeoutMs = 0;
  });
}

struct SpecCase {
  std::string name;
  std::string spec;
  LinkSettings expected;
};
void PrintTo(const SpecCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkSpecAccepted : public ::testing::TestWithParam<SpecCase> {};

TEST_P(LinkSpecAccepted, GivesTheseSettings) {
  EXPECT_EQ(readLinkSpec(GetParam().spec), GetParam().expected);
  EXPECT_EQ(linkPortNumber(GetParam().spec), GetParam().expected.portNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSpecAccepted,
    ::testing::Values(
        SpecCase{"SystemTextPort2", "com2:19200,n,8,1,ds,rs,cs,cd", systemLink(2, 19200)},
        SpecCase{"SystemTextInCapitals", "COM2:19200,N,8,1,DS,RS,CS,CD", systemLink(2, 19200)},
        SpecCase{"SystemTextPort1", "com1:9600,n,8,1,ds,rs,cs,cd", systemLink(1, 9600)},
        SpecCase{"StartingState", "COM1:9600,N,8,1", plain(1, 9600)},
        SpecCase{"LeadingZeros", "COM4:000300,N,8,1", plain(4, 300)},
        SpecCase{"EvenSevenTwo", "COM3:1200,E,7,2",
                 with(plain(3, 1200),
                      [](LinkSettings& s) {
                        s.parity = Parity::Even;
                        s.dataBits = 7;
                        s.receiveMask = 0x7F;
                        s.stopBits = 2;
                      })},
        SpecCase{"OddFive", "COM1:110,O,5,1",
                 with(plain(1, 110),
                      [](LinkSettings& s) {
                        s.parity = Parity::Odd;
                        s.dataBits = 5;
                        s.receiveMask = 0x1F;
                      })},
        SpecCase{"MarkSix", "COM1:75,M,6,1",
                 with(plain(1, 75),
                      [](LinkSettings& s) {
                        s.parity = Parity::Mark;
                        s.dataBits = 6;
                        s.receiveMask = 0x3F;
                      })},
        SpecCase{"Space", "COM1:115200,s,8,1",
                 with(plain(1, 115200), [](LinkSettings& s) { s.parity = Parity::Space; })},
        SpecCase{"BlanksBeforeFieldsCommasAndEnd", "COM1: 9600 ,\tN ,\n8, 1 , RS , DS \t\n",
                 systemLink(1, 9600)},
        SpecCase{"LaterOptionUndoesEarlier", "COM1:9600,N,8,1,RS,CS500",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.rtsRaised = false;
                        s.ctsTimeoutMs = 500;
                      })},
        SpecCase{"RsAfterCs", "COM1:9600,N,8,1,CS500,RS",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.rtsRaised = false;
                        s.requiredLines = kDsr;
                        s.ctsTimeoutMs = 0;
                      })},
        SpecCase{"ZeroOrNoDigitsDropsALine", "COM1:9600,N,8,1,CS0,DS",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.requiredLines = 0;
                        s.ctsTimeoutMs = s.dsrTimeoutMs = s.handshakeTimeoutMs = 0;
                      })},
        SpecCase{"CarrierRequiredAndLargestTimeOut", "COM1:9600,N,8,1,CD2500,DS300",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.requiredLines = kCts | kDsr | kDcd;
                        s.dcdTimeoutMs = 2500;
                        s.dsrTimeoutMs = 300;
                        s.handshakeTimeoutMs = 2500;
                      })},
        SpecCase{"LargestNumber", "COM1:9600,N,8,1,CD65535",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.requiredLines = kCts | kDsr | kDcd;
                        s.dcdTimeoutMs = s.handshakeTimeoutMs = 65535;
                      })},
        SpecCase{"NumberPastTheLargestCountsAsIt", "COM1:9600,N,8,1,CS65536,DS99999",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.ctsTimeoutMs = s.dsrTimeoutMs = s.handshakeTimeoutMs = 65535;
                      })},
        SpecCase{"LeadingZerosInANumber", "COM1:9600,N,8,1,CS0000070000",
                 with(plain(1, 9600),
                      [](LinkSettings& s) { s.ctsTimeoutMs = s.handshakeTimeoutMs = 65535; })},
        SpecCase{"Flags", "COM1:9600,N,8,1,lf,Pe,dT,DT",
                 with(plain(1, 9600),
                      [](LinkSettings& s) {
                        s.lineFeed = true;
                        s.parityErrors = true;
                        s.keepDtr = true;
                      })},
        SpecCase{"CutAt255", "COM1:9600,N,8,1" + std::string(240, ' ') + "X,garbage",
                 plain(1, 9600)},
        SpecCase{"CutInsideANumber", "COM1:9600,N,8,1,CS" + std::string(235, '0') + "12345",
                 with(plain(1, 9600), [](LinkSettings& s) { s.ctsTimeoutMs = 12; })}),
    [](const auto& tested) { return tested.param.name; });

TEST(LinkSpec, EverySpeedOfTheTableIsAccepted) {
  for (long speed :
       {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
    EXPECT_EQ(readLinkSpec("COM1:" + std::to_string(speed) + ",N,8,1").speed, speed);
  }
}

class LinkSpecRejected : public ::testing::TestWithParam<std::string> {};

TEST_P(LinkSpecRejected, Is64) {
  EXPECT_EQ(failureOf([&] { readLinkSpec(GetParam()); }), 64);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSpecRejected,
    ::testing::Values(
        // the system's text with a comma added, and with RTS for RS
        "com2:19200,n,8,1,ds,rs,cs,cd,", "com2:19200,n,8,1,ds,rts,cs,cd",
        // device names
        "COM5:9600,N,8,1", "COM0:9600,N,8,1", "COM1;9600,N,8,1", "COM1", "", "LPT1:9600,N,8,1",
        " COM1:9600,N,8,1", "CON1:9600,N,8,1",
        // speeds
        "COM1:9601,N,8,1", "COM1:0,N,8,1", "COM1:,N,8,1", "COM1:9600x,N,8,1", "COM1:-9600,N,8,1",
        "COM1:99999999999999999999,N,8,1", "COM1:96 00,N,8,1",
        // parity, data bits, stop bits
        "COM1:9600,X,8,1", "COM1:9600,NN,8,1", "COM1:9600,N,4,1", "COM1:9600,N,9,1",
        "COM1:9600,N,88,1", "COM1:9600,N,8,0", "COM1:9600,N,8,3", "COM1:9600,N,8,1.5",
        // fields left out
        "COM1:", "COM1:9600", "COM1:9600,N", "COM1:9600,N,8", "COM1:9600,N,8,", "COM1:9600,,8,1",
        // options
        "COM1:9600,N,8,1,,RS", "COM1:9600,N,8,1,R", "COM1:9600,N,8,1,R,S", "COM1:9600,N,8,1,XX",
        "COM1:9600,N,8,1,RS1", "COM1:9600,N,8,1,DT0", "COM1:9600,N,8,1,CS 100",
        "COM1:9600,N,8,1,C S", "COM1:9600,N,8,1,CS100X", "COM1:9600,N,8,1,CS1000000",
        "COM1:9600,N,8,1,CS700000", "COM1:9600,N,8,1,CS-1", "COM1:9600,N,8,1,1S",
        // carriage return is no blank; nothing may stand before the comma
        "COM1:9600,N,8,1\r", "COM1:9600 x,N,8,1", "COM1:9600,N x,8,1"));

TEST(LinkSpec, PortNumberComesFromTheFirstFiveCharactersAlone) {
  EXPECT_EQ(linkPortNumber("com3:whatever follows"), 3);
  EXPECT_EQ(linkPortNumber("COM4:"), 4);
  for (const char* bad : {"COM5:", "com1", "COM:1", "xCOM1:"}) {
    EXPECT_EQ(failureOf([&] { linkPortNumber(bad); }), 64) << bad;
  }
}

}  // namespace
}  // namespace vorlix::testsupport
