// A receive into a real, small file system that fills up: error 61 at the block write, with
// every block before it in the file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/FailureOf.h"
#include "diskfiles/LinuxFileSystem.h"
#include "support/TempDirectory.h"
#include "transfers/ReceiveTransfer.h"
#include "transfers/TransferFixture.h"

namespace vorlix {
namespace {

using testsupport::CaughtFailure;
using testsupport::failureOf;

class SmallFileSystem {
 public:
  SmallFileSystem() { mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=48k") == 0; }
  // Unmounted before the directory goes.
  ~SmallFileSystem() {
    if (mounted_) ::umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  testsupport::TempDirectory directory_{testsupport::TempDirectory::KeepCurrent{}, "vorlix-full"};
  std::string path_ = directory_.string();
  bool mounted_ = false;
};

TEST(ReceiveDiskFull, StopsWith61KeepingEveryBlockBefore) {
  SmallFileSystem small;
  if (!small.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  testsupport::FakeDisplay display;
  testsupport::FakeKeyboard keyboard;
  Console console(display, keyboard);
  testsupport::FakePortDriver driver;
  LinuxFileSystem fs;
  ChannelList channels;
  DiskFiles files(channels, fs);
  DirectorySearch search(fs);
  testsupport::ScriptedWaiter waiter;
  TransferState state;
  Text params = "COM:98N1E";
  SerialLink::open(channels, driver, "com1:19200,n,8,1,ds,rs,cs,cd", 1, 1024);
  keyboard.type(small.path() + "/full.do\r");
  std::string sent;
  for (int i = 0; i < 200; ++i) {
    std::string piece(1000, static_cast<char>('a' + i % 26));
    sent += piece;
    waiter.steps.push_back([&driver, piece] { driver.receive(1, piece); });
  }
  TransferContext context{{console, channels, files, search, waiter, {}}, state, params};
  EXPECT_EQ(failureOf([&] { receiveTransfer(context); }),
            (CaughtFailure{61, CallSite::ReceiveWriteBlock}));
  channels.closeAllIgnoringFailures();
  std::ifstream in(small.path() + "/FULL.DO", std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(stored.size(), 1024u * 8);
  EXPECT_LT(stored.size(), sent.size());
  // Every whole block before the failing one is there, byte for byte.
  std::size_t whole = stored.size() / 1024 * 1024;
  EXPECT_EQ(stored.substr(0, whole), sent.substr(0, whole));
  EXPECT_EQ(stored, sent.substr(0, stored.size()));
}

}  // namespace
}  // namespace vorlix
