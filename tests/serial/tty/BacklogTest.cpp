// A backlog that the kernel holds for a late reader does not overflow a link whose program is
// emptying its buffer; a program that does not read still meets the overflow.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ChannelList.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"
#include "serial/SerialLinkTestPeer.h"
#include "serial/TestPorts.h"
#include "serial/tty/TtyPortDriver.h"
#include "support/PseudoTerminal.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;
using testsupport::PseudoTerminal;
using testsupport::TestPorts;

class Backlog : public ::testing::Test {
 protected:
  Backlog() { ports_.set(1, pty_.slavePath()); }
  SerialLink& open() {
    return SerialLink::open(channels_, driver_, "com1:9600,n,8,1,ds,rs,cs,cd", 1, 1024);
  }

  PseudoTerminal pty_;
  TestPorts ports_;
  TtyPortDriver driver_{ports_.lookup()};
  ChannelList channels_;
};

std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 % 256);
  return s;
}

TEST_F(Backlog, ThreeBuffersAtOnceArriveWholeWhenTheProgramReadsSoon) {
  SerialLink& link = open();
  const std::string sent = pattern(3 * SerialLink::kBufferSize);
  ASSERT_TRUE(pty_.writeFar(sent));
  std::this_thread::sleep_for(50ms);  // far less than a full buffer's time on the line
  EXPECT_EQ(link.bytesWaiting(), SerialLink::kBufferSize);
  EXPECT_EQ(link.readBytes(static_cast<int>(sent.size())), sent);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), 0);
}

TEST_F(Backlog, AProgramThatDoesNotReadMeetsTheOverflowAfterTheHold) {
  SerialLink& link = open();
  ASSERT_TRUE(pty_.writeFar(pattern(SerialLink::kBufferSize + 10)));
  // At 9600 bit/s a full buffer takes about 1.07 s on the line; the kernel holds the rest
  // that long at most (1 s), then the next byte meets the full buffer.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return SerialLinkTestPeer::pendingError(link) == 69; }, 3s));
  EXPECT_EQ(testsupport::failureOf([&] { link.readBytes(1); }), 69);
}

}  // namespace
}  // namespace vorlix
