// Disk channels on names that are not regular files: directories, FIFOs, a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/DiskFile.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

constexpr int kChannel = 2;

using testsupport::failureOf;
using testsupport::PseudoTerminal;

class DiskFilesSpecialTest : public ::testing::TestWithParam<OpenMode> {
 protected:
  testsupport::TempDirectory dir;
  LinuxFileSystem fs;
  ChannelList channels;
  DiskFiles files{channels, fs};
};

TEST_P(DiskFilesSpecialTest, ADirectoryIsRefusedWith75) {
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  EXPECT_EQ(failureOf([&] { files.open("FOLDER", kChannel, GetParam()); }), 75);
  EXPECT_EQ(failureOf([&] { files.open(".", kChannel, GetParam()); }), 75);
  EXPECT_EQ(channels.size(), 0u);
}

TEST_P(DiskFilesSpecialTest, AFifoIsRefusedWith75WithoutBlocking) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  auto attempt = std::async(std::launch::async, [&] {
    return failureOf([&] { files.open("PIPE", kChannel, GetParam()); });
  });
  if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Free the blocked open by being its partner, so that the test can end.
    int partner = ::open("pipe", O_RDWR | O_NONBLOCK);
    attempt.wait();
    ::close(partner);
    FAIL() << "the open of a FIFO blocked";
  }
  EXPECT_EQ(attempt.get(), 75);
  EXPECT_EQ(channels.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, DiskFilesSpecialTest,
                         ::testing::Values(OpenMode::Output, OpenMode::Append, OpenMode::Binary));

termios settingsOf(const std::string& path) {
  termios settings{};
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::tcgetattr(fd, &settings);
    ::close(fd);
  }
  return settings;
}

TEST(DiskFilesTerminal, BinaryOnATerminalIsRawUntilTheClose) {
  PseudoTerminal pty(PseudoTerminal::Modes::AsOpened);
  pty.closeSlave();  // only the files open it
  termios before = settingsOf(pty.slavePath());
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  LinuxFileSystem fs;
  ChannelList channels;
  DiskFiles files(channels, fs);
  files.open(pty.slavePath(), kChannel, OpenMode::Binary);
  EXPECT_TRUE(channels.get<DiskFile>(kChannel).isDevice());
  EXPECT_EQ(files.length(kChannel), 0);
  termios during = settingsOf(pty.slavePath());
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);

  // Raw: a CR arrives as it was sent and no line end is waited for.
  ASSERT_TRUE(pty.writeFar("ab\r\x1A"));
  Text got;
  while (got.size() < 4) got += files.read(kChannel, 4 - static_cast<int>(got.size()));
  EXPECT_EQ(got, "ab\r\x1A");

  channels.closeAll();
  termios after = settingsOf(pty.slavePath());
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(DiskFilesTerminal, OutputToATerminalIsNotRawAndAppendIsRefused) {
  PseudoTerminal pty(PseudoTerminal::Modes::AsOpened);
  pty.closeSlave();  // only the files open it
  LinuxFileSystem fs;
  ChannelList channels;
  DiskFiles files(channels, fs);
  EXPECT_EQ(failureOf([&] { files.open(pty.slavePath(), kChannel, OpenMode::Append); }), 54);
  files.open(pty.slavePath(), kChannel, OpenMode::Output);
  EXPECT_NE(settingsOf(pty.slavePath()).c_lflag & ICANON, 0u);
  files.write(kChannel, "hi");
  files.write(kChannel, "");
  EXPECT_EQ(pty.readFar(2), "hi");
  channels.closeAll();
}

}  // namespace
}  // namespace vorlix
