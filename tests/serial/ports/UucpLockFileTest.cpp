// The pure pieces of UUCP lock files: the names programs lock a device under, the content in
// both formats, and telling a live holder from a stale one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/UucpLockFile.h"

namespace vorlix::testsupport {
namespace {

std::string binaryPid(std::int32_t pid) {
  std::string bytes(sizeof pid, '\0');
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

// The id of a process that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(UucpLockFile, NameIsTheKernelNameOfTheDeviceThePathLeadsTo) {
  FakeSystemTree tree;
  tree.addAdapter("usb-FTDI_FT232R-if00-port0", "ttyUSB0", "ftdi_sio");
  EXPECT_EQ(uucpLockName("ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(uucpLockNameFor(tree.byIdPath("usb-FTDI_FT232R-if00-port0")), "LCK..ttyUSB0");
  EXPECT_EQ(uucpLockNameFor(tree.dev("ttyUSB0")), "LCK..ttyUSB0");
  const std::vector<std::string> byId =
      uucpLockNamesFor(tree.byIdPath("usb-FTDI_FT232R-if00-port0"), tree.roots().dev);
  const std::vector<std::string> expected = {
      "LCK..ttyUSB0",                                  // the device's own name, first
      "LCK..serial_by-id_usb-FTDI_FT232R-if00-port0",  // minicom's name for the path
      "LCK..serial:by-id:usb-FTDI_FT232R-if00-port0",  // lockdev's
      "LCK..usb-FTDI_FT232R-if00-port0"};              // the last component's
  EXPECT_EQ(byId, expected);
  EXPECT_EQ(uucpLockNamesFor(tree.dev("ttyUSB0"), tree.roots().dev),
            std::vector<std::string>{"LCK..ttyUSB0"});
  EXPECT_EQ(uucpLockNamesFor(tree.root() + "/tmp/m100", tree.roots().dev),
            std::vector<std::string>{"LCK..m100"});
}

TEST(UucpLockFile, ContentIsTheHdbFormat) {
  EXPECT_EQ(uucpLockContent(1230), "      1230\n");
  EXPECT_EQ(uucpLockContent(4194304), "   4194304\n");
  EXPECT_EQ(parseUucpLockPid(uucpLockContent(1230)), 1230);
}

TEST(UucpLockFile, PidIsReadInEitherFormat) {
  struct Case {
    std::string content;
    std::optional<pid_t> pid;
  };
  const Case cases[] = {
      {"      1230\n", 1230},   // HDB: ten characters padded with blanks
      {"1230\n", 1230},         // unpadded ASCII
      {"1230", 1230},           // four ASCII digits are ASCII, not a binary int
      {"0000001230\n", 1230},   // padded with zeros
      {binaryPid(4242), 4242},  // a binary int
      {binaryPid(0), std::nullopt},
      {binaryPid(-5), std::nullopt},
      {"         0\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"minicom\n", std::nullopt},
      {"  12 34\n", std::nullopt},
      {"99999999999\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseUucpLockPid(c.content), c.pid) << c.content;
}

TEST(UucpLockFile, ReadsTheFileOrNothing) {
  FakeSystemTree tree;
  tree.write("run/lock/LCK..ttyUSB0", uucpLockContent(77));
  tree.write("run/lock/LCK..ttyUSB1", binaryPid(78));
  tree.write("run/lock/LCK..ttyUSB2", std::string(200, ' ') + "79\n");
  EXPECT_EQ(readUucpLockPid(tree.roots().runLock + "/LCK..ttyUSB0"), 77);
  EXPECT_EQ(readUucpLockPid(tree.roots().runLock + "/LCK..ttyUSB1"), 78);
  EXPECT_EQ(readUucpLockPid(tree.roots().runLock + "/LCK..ttyUSB2"), std::nullopt);
  EXPECT_EQ(readUucpLockPid(tree.roots().runLock + "/LCK..ttyUSB9"), std::nullopt);
}

TEST(UucpLockFile, OnlyAProcessThatIsGoneMakesALockStale) {
  EXPECT_TRUE(processAlive(::getpid()));
  EXPECT_TRUE(processAlive(1));  // another user's process (when not root) still holds
  EXPECT_FALSE(processAlive(endedProcess()));
  EXPECT_FALSE(processAlive(0));
  EXPECT_FALSE(processAlive(-1));
}

}  // namespace
}  // namespace vorlix::testsupport
