// The driver on an emulated PC cabled to pseudo-terminals, as the program runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "PcTestKit.h"
#include "core/Failure.h"
#include "core/FailureOf.h"
#include "serial/pc/EmulatedPcDriver.h"
#include "serial/ports/FakeSystemTree.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

// A pseudo-terminal whose slave only the driver opens, as a device nobody else holds.
void releaseSlave(PseudoTerminal& pty) {
  pty.closeSlave();
}

// Whether another open of `path` could take the exclusive lock now.
bool lockable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

using testsupport::failureOf;

std::string allBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

class EmulatedPcDriverTest : public ::testing::Test {
 protected:
  EmulatedPcDriverTest() {
    releaseSlave(pty);
    releaseSlave(other);
    std::ofstream(plainFile) << "";
    environment = {{"VORLIX_COM1", pty.slavePath()},
                   {"VORLIX_COM2", "/nonexistent/vorlix-com2"},
                   {"VORLIX_COM3", plainFile},
                   {"VORLIX_COM4", other.slavePath()}};
  }

  std::unique_ptr<PortDriver> make() {
    return makeEmulatedPcDriver([this](const char* name) -> const char* {
      auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  }

  PseudoTerminal pty{PseudoTerminal::Modes::AsOpened};
  PseudoTerminal other{PseudoTerminal::Modes::AsOpened};
  TempDirectory directory{TempDirectory::KeepCurrent{}, "vorlix-pc"};
  std::string plainFile = directory.string() + "/plain";
  std::map<std::string, std::string> environment;
  RecordingSink sink;
};

TEST(PcDevicePaths, TheLocatorsDevicesWhereThereIsOne) {
  FakeSystemTree tree;
  if (!tree.useCharacterNodes()) GTEST_SKIP() << "cannot make device nodes here";
  tree.addUart(0, 4);
  tree.addUart(1, 0);
  tree.addAdapter("usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "ttyUSB0", "ftdi_sio");
  const PortLocator locator(
      [](const char* name) -> const char* {
        return std::string(name) == "VORLIX_COM3" ? "/nonexistent/vorlix-com3" : nullptr;
      },
      tree.roots());
  const std::array<std::string, 4> expected = {
      tree.dev("ttyS0"), tree.byIdPath("usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0"), "", ""};
  EXPECT_EQ(pcDevicePaths(locator), expected);
}

TEST_F(EmulatedPcDriverTest, PortsExistOnlyForCharacterDevicesAndNoneIsOpenedEarly) {
  ASSERT_FALSE(pty.slavePath().empty());
  auto driver = make();
  EXPECT_TRUE(driver->hasPort(1));
  EXPECT_FALSE(driver->hasPort(2));  // no such file
  EXPECT_FALSE(driver->hasPort(3));  // not a character device
  EXPECT_TRUE(driver->hasPort(4));
  EXPECT_TRUE(lockable(pty.slavePath()));
  EXPECT_TRUE(lockable(other.slavePath()));

  driver->start(1, programSettings(1, 19200), sink);
  EXPECT_FALSE(lockable(pty.slavePath()));
  EXPECT_TRUE(lockable(other.slavePath()));
  driver->stop(1, false);
  EXPECT_TRUE(lockable(pty.slavePath()));
}

TEST_F(EmulatedPcDriverTest, EveryByteValuePassesBothWaysUnchanged) {
  auto driver = make();
  driver->start(1, programSettings(1, 19200), sink);
  ASSERT_TRUE(pty.writeFar(allBytes()));
  ASSERT_TRUE(sink.waitFor(256));
  EXPECT_EQ(sink.received(), plain(allBytes()));

  for (int b = 0; b < 256; ++b) driver->sendByte(1, static_cast<std::uint8_t>(b));
  EXPECT_EQ(pty.readFar(256), allBytes());
  driver->stop(1, false);
}

TEST_F(EmulatedPcDriverTest, CharactersHandedOverJustBeforeTheStopStillLeave) {
  auto driver = make();
  driver->start(1, programSettings(1, 9600), sink);
  for (char c : std::string("last words\x1A")) driver->sendByte(1, static_cast<std::uint8_t>(c));
  driver->stop(1, false);
  EXPECT_EQ(pty.readFar(11), "last words\x1A");
}

TEST_F(EmulatedPcDriverTest, ReopeningKeepsWhatEarlierSessionsSentAndDropsWhatCameWhileClosed) {
  auto driver = make();
  std::string sent;
  for (int session = 0; session < 20; ++session) {  // each reopened before the far end reads
    driver->start(1, programSettings(1, 19200), sink);
    const std::string bytes = std::to_string(session) + "\x1A";
    for (char c : bytes) driver->sendByte(1, static_cast<std::uint8_t>(c));
    driver->stop(1, false);
    sent += bytes;
  }
  EXPECT_EQ(pty.readFar(sent.size()), sent);

  ASSERT_TRUE(pty.writeFar("while closed"));
  driver->start(1, programSettings(1, 19200), sink);
  ASSERT_TRUE(pty.writeFar("open"));
  ASSERT_TRUE(sink.waitFor(4));
  EXPECT_EQ(sink.received(), plain("open"));
  driver->stop(1, false);
}

TEST_F(EmulatedPcDriverTest, ArrivalDescriptorSignalsReceivedBytes) {
  auto driver = make();
  driver->start(1, programSettings(1, 19200), sink);
  const int descriptor = driver->arrivalDescriptor(1);
  pollfd watched{descriptor, POLLIN, 0};
  EXPECT_EQ(::poll(&watched, 1, 0), 0);
  ASSERT_TRUE(pty.writeFar("?"));
  EXPECT_EQ(::poll(&watched, 1, 5000), 1);
  ASSERT_TRUE(sink.waitFor(1));
  driver->clearArrival(1);
  EXPECT_EQ(::poll(&watched, 1, 0), 0);
  driver->stop(1, false);
}

TEST_F(EmulatedPcDriverTest, PortHeldByAnotherProgramFailsWith55AndLeavesNothingInstalled) {
  const int holder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  auto driver = make();
  auto& machine = static_cast<EmulatedPcDriver&>(*driver).machine();
  EXPECT_EQ(failureOf([&] { driver->start(1, programSettings(1), sink); }), 55);
  EXPECT_EQ(machine.readVector(0x0C).address, EmulatedPc::kBiosVector);
  ::close(holder);
  driver->start(1, programSettings(1), sink);
  EXPECT_NE(machine.readVector(0x0C).address, EmulatedPc::kBiosVector);
  driver->stop(1, false);
}

TEST(EmulatedPcDriver, DeviceGoneSinceTheProgramStartedFailsWith68) {
  PseudoTerminal pty(PseudoTerminal::Modes::AsOpened);
  releaseSlave(pty);
  const TempDirectory directory(TempDirectory::KeepCurrent{}, "vorlix-pc");
  const std::string link = directory.string() + "/com1";
  ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
  EmulatedPcDriver driver({link, "", "", ""});
  ASSERT_TRUE(driver.hasPort(1));
  EXPECT_FALSE(driver.hasPort(2));
  ::unlink(link.c_str());  // like an adapter pulled out
  RecordingSink sink;
  EXPECT_EQ(failureOf([&] { driver.start(1, programSettings(1), sink); }), 68);
  EXPECT_EQ(driver.machine().readVector(0x0C).address, EmulatedPc::kBiosVector);
}

}  // namespace
}  // namespace vorlix::testsupport
