// The Linux tty driver against pseudo-terminals: which ports exist, opening and locking,
// the tty settings it leaves, the line wait, pacing, full output, the device going away and
// aborted waits. Every VORLIX_COMn is set (TestPorts): no test reaches a real serial port.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/StopRequested.h"
#include "serial/LinkSpec.h"
#include "serial/LinkTestSupport.h"
#include "serial/TestPorts.h"
#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/SysfsTty.h"
#include "serial/tty/TtyPortDriver.h"
#include "support/PseudoTerminal.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RecordingSink : public ReceiveSink {
 public:
  void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) override {
    std::lock_guard lock(mutex_);
    bytes_.push_back(static_cast<char>(byte));
    if (lineErrors != 0) ++withErrors_;
    changed_.notify_all();
  }
  void receptionEnded() override {
    std::lock_guard lock(mutex_);
    ++ended_;
    changed_.notify_all();
  }
  std::string waitForBytes(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return bytes_.size() >= count; });
    return bytes_;
  }
  bool waitForEnd(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_ > 0; });
  }
  int ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  int withErrors() {
    std::lock_guard lock(mutex_);
    return withErrors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
  int ended_ = 0;
  int withErrors_ = 0;
};

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class TtyPortDriverTest : public ::testing::Test {
 protected:
  TtyPortDriverTest() { ports_.set(1, pty_.slavePath()); }

  static LinkSettings settings(const std::string& tail, int port = 1) {
    return readLinkSpec("COM" + std::to_string(port) + ":" + tail);
  }
  static LinkSettings systemSettings(long speed = 19200) {
    return settings(std::to_string(speed) + ",n,8,1,ds,rs,cs,cd");
  }
  termios slaveSettings() const {
    termios t{};
    ::tcgetattr(pty_.slave(), &t);
    return t;
  }

  PseudoTerminal pty_;
  TestPorts ports_;
  RecordingSink sink_;
  TtyPortDriver driver_{ports_.lookup()};  // last: stops its ports before the pty goes
};

// --- which ports exist ---

TEST_F(TtyPortDriverTest, DevicePathIsTheLocatorsChoice) {
  FakeSystemTree tree;
  tree.addUart(1, 4);
  tree.addUart(3, 0);
  const std::string named = tree.root() + "/named-device";
  TtyPortDriver driver(
      [&named](const char* name) -> const char* {
        const std::string variable = name;
        if (variable == "VORLIX_COM1") return named.c_str();
        if (variable == "VORLIX_COM3") return "";
        return nullptr;
      },
      tree.roots());
  EXPECT_EQ(driver.devicePath(1), named);
  EXPECT_EQ(driver.devicePath(2), tree.dev("ttyS1"));  // the string only: never opened here
  EXPECT_EQ(driver.devicePath(3), "");
  EXPECT_EQ(driver.devicePath(4), "");  // no UART behind ttyS3, and no adapter
  EXPECT_EQ(driver.devicePath(0), "");
  EXPECT_EQ(driver.devicePath(5), "");
  EXPECT_FALSE(driver.hasPort(3));
  EXPECT_FALSE(driver.hasPort(4));
}

TEST_F(TtyPortDriverTest, HasPortOnlyForCharacterDevices) {
  TempDirectory dir(TempDirectory::KeepCurrent{}, "vorlix-serial-test");
  const std::string file = dir.string() + "/plain-file";
  std::ofstream(file) << "x";
  struct Case {
    std::string path;
    bool present;
  };
  for (const Case& c :
       {Case{"/nonexistent/vorlix-port", false}, Case{file, false}, Case{dir.path(), false},
        Case{pty_.slavePath(), true}, Case{"/dev/null", true}}) {
    ports_.set(2, c.path);
    EXPECT_EQ(driver_.hasPort(2), c.present) << c.path;
  }
  EXPECT_FALSE(driver_.hasPort(0));
  EXPECT_FALSE(driver_.hasPort(5));
}

TEST_F(TtyPortDriverTest, BuiltInUartWithoutAChipIsNoPort) {
  // A character node named like a built-in UART (the null device's numbers: nothing opens it).
  FakeSystemTree tree;
  if (!tree.useCharacterNodes()) GTEST_SKIP() << "cannot make a device node here";
  tree.addUart(7, 0);
  TtyPortDriver driver(ports_.lookup(), tree.roots());
  ports_.set(3, tree.dev("ttyS7"));

  EXPECT_FALSE(driver.hasPort(3));
  tree.write("sys/class/tty/ttyS7/type", "4\n");
  EXPECT_TRUE(driver.hasPort(3));
}

// --- start ---

TEST_F(TtyPortDriverTest, StartFailsWithTheNumberOfWhatWentWrong) {
  TempDirectory dir(TempDirectory::KeepCurrent{}, "vorlix-serial-test");
  const std::string file = dir.string() + "/plain-file";
  std::ofstream(file) << "x";
  struct Case {
    std::string path;
    int failure;
  };
  for (const Case& c : {Case{"/nonexistent/vorlix-port", 68}, Case{"", 68}, Case{file, 68},
                        Case{dir.path(), 68}, Case{"/dev/null", 68}}) {
    ports_.set(2, c.path);
    EXPECT_EQ(failureOf([&] { driver_.start(2, systemSettings(), sink_); }), c.failure)
        << "'" << c.path << "'";
    EXPECT_EQ(driver_.arrivalDescriptor(2), -1);
  }
  EXPECT_EQ(failureOf([&] { driver_.start(5, systemSettings(), sink_); }), 68);
}

TEST_F(TtyPortDriverTest, DeviceThatMayNotBeOpenedIs75) {
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0), 0);
    EXPECT_EQ(failureOf([&] { driver_.start(1, systemSettings(), sink_); }), 75);
    return;
  }
  // root opens anything: try it as an unprivileged user, in a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    TtyPortDriver driver(ports_.lookup());
    RecordingSink sink;
    _exit(failureOf([&] { driver.start(1, systemSettings(), sink); }));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
}

// The started port tells how late it passes bytes on from what sysfs says of its device (here
// a pseudo-terminal's name given an adapter's latency timer); a port not started tells nothing.
TEST_F(TtyPortDriverTest, AStartedPortTellsItsReadLatencyFromSysfs) {
  FakeSystemTree tree;
  const std::string name = ttyKernelName(pty_.slavePath());
  tree.write("sys/class/tty/" + name + "/device/latency_timer", "1\n");
  TtyPortDriver driver(ports_.lookup(), tree.roots());
  EXPECT_EQ(driver.readLatency(1), std::nullopt);
  driver.start(1, systemSettings(), sink_);
  EXPECT_EQ(driver.readLatency(1), std::optional<std::chrono::nanoseconds>(5ms));
  EXPECT_EQ(driver.readLatency(2), std::nullopt);
  driver.stop(1, false);
  EXPECT_EQ(driver.readLatency(1), std::nullopt);
}

TEST_F(TtyPortDriverTest, PortIsLockedAgainstEveryOtherOpener) {
  driver_.start(1, systemSettings(), sink_);
  EXPECT_EQ(failureOf([&] { driver_.start(1, systemSettings(), sink_); }), 55);

  ports_.set(2, pty_.slavePath());  // another port naming the same device
  EXPECT_EQ(failureOf([&] { driver_.start(2, systemSettings(), sink_); }), 55);

  TtyPortDriver other(ports_.lookup());
  RecordingSink otherSink;
  EXPECT_EQ(failureOf([&] { other.start(1, systemSettings(), otherSink); }), 55);

  const int fd = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  driver_.stop(1, false);
  EXPECT_EQ(failureOf([&] { other.start(1, systemSettings(), otherSink); }), 0);
  other.stop(1, false);
}

struct TtyCase {
  std::string tail;
  speed_t speed;
  bool twoStopBits;
  bool hangUpOnClose;
};
void PrintTo(const TtyCase& c, std::ostream* os) {
  *os << c.tail;
}

class TtyPortDriverSettings : public TtyPortDriverTest,
                              public ::testing::WithParamInterface<TtyCase> {};

TEST_P(TtyPortDriverSettings, LeaveTheTtyRawWithTheLinksFrameWhateverItHadBefore) {
  termios dirty = slaveSettings();
  dirty.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  dirty.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP | IGNPAR | BRKINT;
  dirty.c_oflag |= OPOST;
  dirty.c_cflag |= CRTSCTS;
  dirty.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | CREAD);
  dirty.c_cc[VMIN] = 0;
  dirty.c_cc[VTIME] = 5;
  ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &dirty), 0);

  const TtyCase& c = GetParam();
  driver_.start(1, settings(c.tail), sink_);
  const termios t = slaveSettings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP | IGNPAR | IGNBRK | BRKINT), 0u);
  EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), INPCK | PARMRK);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
  EXPECT_EQ((t.c_cflag & HUPCL) != 0, c.hangUpOnClose);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);

  driver_.stop(1, !c.hangUpOnClose);
  EXPECT_EQ((slaveSettings().c_cflag & HUPCL) != 0, c.hangUpOnClose);
}

INSTANTIATE_TEST_SUITE_P(Cases, TtyPortDriverSettings,
                         ::testing::Values(TtyCase{"19200,n,8,1,ds,rs,cs,cd", B19200, false, true},
                                           TtyCase{"9600,n,8,1,ds,rs,cs,cd,dt", B9600, false,
                                                   false},
                                           TtyCase{"75,N,8,2,RS,DS", B75, true, true},
                                           TtyCase{"1800,N,8,1,RS,DS", B1800, false, true},
                                           TtyCase{"115200,N,8,2,RS,DS,DT", B115200, true, false}));

TEST_F(TtyPortDriverTest, AFrameTheDeviceCannotCarryIs57AndLeavesThePortFree) {
  // A pseudo-terminal always carries 8 bits without parity.
  EXPECT_EQ(failureOf([&] { driver_.start(1, settings("9600,E,7,1,RS,DS"), sink_); }), 57);
  EXPECT_EQ(failureOf([&] { driver_.start(1, systemSettings(), sink_); }), 0);
}

TEST_F(TtyPortDriverTest, BytesThatWaitedBeforeTheStartAreThrownAway) {
  ASSERT_TRUE(pty_.writeFar("stale"));
  ASSERT_TRUE(pty_.waitUntilWaitingAtPort(5));
  driver_.start(1, systemSettings(), sink_);
  ASSERT_TRUE(pty_.writeFar("new"));
  EXPECT_EQ(sink_.waitForBytes(3), "new");
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(sink_.waitForBytes(3, 0ms), "new");
}

TEST_F(TtyPortDriverTest, ArrivalDescriptorTurnsReadableWithEachBatch) {
  EXPECT_EQ(driver_.arrivalDescriptor(1), -1);
  driver_.start(1, systemSettings(), sink_);
  const int fd = driver_.arrivalDescriptor(1);
  ASSERT_GE(fd, 0);
  pollfd entry{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 0), 0);
  ASSERT_TRUE(pty_.writeFar("a"));
  EXPECT_EQ(::poll(&entry, 1, 5000), 1);
  EXPECT_EQ(sink_.waitForBytes(1), "a");
  driver_.clearArrival(1);
  EXPECT_EQ(::poll(&entry, 1, 0), 0);
  driver_.stop(1, false);
  EXPECT_EQ(driver_.arrivalDescriptor(1), -1);
}

// --- modem lines ---

TEST_F(TtyPortDriverTest, RequiredLineOnADeviceWithoutLinesIs24AfterTheTimeOut) {
  const auto begin = Clock::now();
  EXPECT_EQ(failureOf([&] { driver_.start(1, settings("9600,N,8,1,DS0,RS,CS150"), sink_); }), 24);
  const auto took = Clock::now() - begin;
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(failureOf([&] { driver_.start(1, systemSettings(), sink_); }), 0);
}

TEST_F(TtyPortDriverTest, AbortEndsTheLineWaitAndFreesThePort) {
  const auto begin = Clock::now();
  std::thread aborter([&] {
    std::this_thread::sleep_for(50ms);
    driver_.abortWaits();
  });
  EXPECT_THROW(driver_.start(1, settings("9600,N,8,1,DS0,RS,CS20000"), sink_), StopRequested);
  aborter.join();
  EXPECT_LT(Clock::now() - begin, 5s);
  TtyPortDriver other(ports_.lookup());
  EXPECT_EQ(failureOf([&] { other.start(1, systemSettings(), sink_); }), 0);
}

// --- sending ---

TEST_F(TtyPortDriverTest, SendingPacesItselfAtTheLineSpeed) {
  for (long speed : {19200L, 9600L}) {
    PseudoTerminal pty;
    TestPorts ports;
    ports.set(1, pty.slavePath());
    TtyPortDriver driver(ports.lookup());
    RecordingSink sink;
    driver.start(1, systemSettings(speed), sink);
    const double characterMs = 10.0 * 1000.0 / static_cast<double>(speed);

    const auto begin = Clock::now();
    for (int i = 0; i < 24; ++i) driver.sendByte(1, static_cast<std::uint8_t>('A' + i));
    const double took = milliseconds(Clock::now() - begin);
    std::printf("[ figures  ] 24 bytes at %ld bit/s: %.2f ms (23 character times: %.2f ms)\n",
                speed, took, 23 * characterMs);
    EXPECT_GE(took, 23 * characterMs * 0.95);
    EXPECT_EQ(pty.readFar(24), "ABCDEFGHIJKLMNOPQRSTUVWX");
    driver.stop(1, false);
  }
}

TEST_F(TtyPortDriverTest, AnIdleLineTakesTwoBytesAtOnceAndTheThirdWaitsForTheLine) {
  driver_.start(1, systemSettings(75), sink_);  // 133 ms a character
  const auto begin = Clock::now();
  driver_.sendByte(1, 'x');
  const double first = milliseconds(Clock::now() - begin);
  driver_.sendByte(1, 'y');  // the holding register's byte
  const double two = milliseconds(Clock::now() - begin);
  driver_.sendByte(1, 'z');
  // Counted from the first byte's start: however late the first call returned, the third
  // byte waits until the line has carried the first.
  const double three = milliseconds(Clock::now() - begin);
  std::printf("[ figures  ] at 75 bit/s: first byte %.2f ms, two %.2f ms, three %.2f ms\n", first,
              two, three);
  EXPECT_LT(first, 100.0);
  EXPECT_LT(two, 100.0);
  EXPECT_GE(three, 120.0);
  EXPECT_EQ(pty_.readFar(3), "xyz");
}

TEST_F(TtyPortDriverTest, AbortEndsThePacingWaitForGood) {
  driver_.start(1, systemSettings(75), sink_);
  driver_.sendByte(1, 'a');
  driver_.sendByte(1, 'b');
  std::thread aborter([&] {
    std::this_thread::sleep_for(10ms);
    driver_.abortWaits();
  });
  // Without the abort this send would simply go after its wait.
  EXPECT_THROW(driver_.sendByte(1, 'c'), StopRequested);
  aborter.join();
  EXPECT_THROW(driver_.sendByte(1, 'd'), StopRequested);
  EXPECT_EQ(pty_.readFarUntilQuiet(50ms), "ab");
}

// Fills what the pty holds towards the far end, through the pair's own descriptor.
std::size_t fillOutput(const PseudoTerminal& pty) {
  ::fcntl(pty.slave(), F_SETFL, ::fcntl(pty.slave(), F_GETFL) | O_NONBLOCK);
  std::size_t filled = 0;
  const std::string block(1024, 'f');
  // The pty frees room as it moves data on in the background: full means full for a while.
  for (int refusals = 0; refusals < 3;) {
    const ssize_t n = ::write(pty.slave(), block.data(), block.size());
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
      refusals = 0;
    } else {
      ++refusals;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return filled;
}

TEST_F(TtyPortDriverTest, FullOutputWaitsForRoomThenSends) {
  driver_.start(1, systemSettings(115200), sink_);
  const std::size_t filled = fillOutput(pty_);
  ASSERT_GT(filled, 0u);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    driver_.sendByte(1, 'Z');
    sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent.load());
  const std::string got = pty_.readFar(filled + 1);
  sender.join();
  EXPECT_TRUE(sent.load());
  ASSERT_EQ(got.size(), filled + 1);
  EXPECT_EQ(got.back(), 'Z');
}

TEST_F(TtyPortDriverTest, AbortEndsTheWaitForRoom) {
  driver_.start(1, systemSettings(115200), sink_);
  fillOutput(pty_);
  std::thread aborter([&] {
    std::this_thread::sleep_for(30ms);
    driver_.abortWaits();
  });
  EXPECT_THROW(driver_.sendByte(1, 'Z'), StopRequested);
  aborter.join();
}

TEST_F(TtyPortDriverTest, StopReturnsPromptlyWithOutputTheFarEndHasNotTaken) {
  driver_.start(1, systemSettings(), sink_);
  driver_.sendByte(1, 'x');
  fillOutput(pty_);
  const auto begin = Clock::now();
  driver_.stop(1, false);
  EXPECT_LT(Clock::now() - begin, 500ms);
  EXPECT_EQ(failureOf([&] { driver_.start(1, systemSettings(), sink_); }), 0);
}

TEST_F(TtyPortDriverTest, OutputTheFarEndHasNotReadOutlivesTheCloseAndTheNextOpen) {
  // A far end that reads late, as a loaded laptop simulator does: what was sent to it, the
  // end-of-file byte of a transfer above all, is still there for it after the port was closed
  // and opened again (a pseudo-terminal holds most of a full queue where a flush would drop it).
  driver_.start(1, systemSettings(), sink_);
  driver_.sendByte(1, 'x');
  const std::size_t filled = fillOutput(pty_);
  driver_.stop(1, false);
  driver_.start(1, systemSettings(), sink_);
  driver_.stop(1, false);
  const std::string got = pty_.readFar(filled + 1);
  EXPECT_EQ(got.size(), filled + 1);
  EXPECT_EQ(got, "x" + std::string(filled, 'f'));
}

TEST_F(TtyPortDriverTest, SendOnAPortNotStartedIs57) {
  EXPECT_EQ(failureOf([&] { driver_.sendByte(1, 'x'); }), 57);
}

// --- the device going away ---

TEST_F(TtyPortDriverTest, DeviceGoneEndsReceptionOnceAndSendsFailWith57) {
  driver_.start(1, systemSettings(), sink_);
  ASSERT_TRUE(pty_.writeFar("last"));
  EXPECT_EQ(sink_.waitForBytes(4), "last");
  pty_.closeFarEnd();
  ASSERT_TRUE(sink_.waitForEnd());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink_.ended(), 1);
  EXPECT_EQ(sink_.withErrors(), 0);
  EXPECT_EQ(failureOf([&] { driver_.sendByte(1, 'x'); }), 57);
  const auto begin = Clock::now();
  driver_.stop(1, false);
  EXPECT_LT(Clock::now() - begin, 500ms);
}

}  // namespace
}  // namespace vorlix::testsupport
