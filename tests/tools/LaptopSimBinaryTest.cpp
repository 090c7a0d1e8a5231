// Runs the laptop-sim program and plays the PC on the pty it announces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDirectory.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kXon = 17;
constexpr char kXoff = 19;
constexpr char kEndOfFile = 26;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Printable bytes only: a default load gives 17, 19 and 26 their meanings.
std::string printable(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(32 + (i * 7) % 95));
  return bytes;
}

bool isSubsequence(const std::string& part, const std::string& whole) {
  std::size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

// Waits up to `timeout` for `fd` to become readable.
bool readable(int fd, milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// The PC's end: the pty slave, raw.
class PcPort {
 public:
  explicit PcPort(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) return;
    termios settings{};
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  ~PcPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool isOpen() const { return fd_ >= 0; }
  // How many bytes wait to be read.
  int waiting() const {
    int count = 0;
    return ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
  }

  // What arrives within `span`.
  std::string readFor(milliseconds span) {
    std::string got;
    const auto end = Clock::now() + span;
    // Looks at least once, however late this thread runs.
    do {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (readable(fd_, std::max(left, milliseconds(0)))) got += readSome();
    } while (Clock::now() < end);
    return got;
  }

  // Everything that arrives until nothing more has come for `quiet`.
  std::string readUntilQuiet(milliseconds quiet) {
    std::string got;
    while (readable(fd_, quiet)) {
      const std::string more = readSome();
      if (more.empty()) break;
      got += more;
    }
    return got;
  }

  // Reads until `count` bytes have come or `timeout` has passed.
  std::string readCount(std::size_t count, milliseconds timeout) {
    std::string got;
    const auto end = Clock::now() + timeout;
    while (got.size() < count && Clock::now() < end) {
      if (readable(fd_, milliseconds(20))) got += readSome();
    }
    return got;
  }

  std::string readSome() {
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  void write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        std::this_thread::sleep_for(milliseconds(1));
      }
    }
  }

 private:
  int fd_;
};

// Waits for the laptop's XON; false if it did not come within a few seconds.
bool awaitXon(PcPort& port) {
  const auto end = Clock::now() + milliseconds(10000);
  while (Clock::now() < end) {
    if (port.readCount(1, milliseconds(50)).find(kXon) != std::string::npos) return true;
  }
  return false;
}

// A careful PC sender: chunks of 24 bytes, each left to cross the line before it looks for
// XOFF, and after an XOFF nothing more until XON. (A slower sender only makes it safer.)
void sendInChunks(PcPort& port, const std::string& bytes, long bitsPerSecond) {
  constexpr std::size_t kChunk = 24;
  const auto chunkTime = milliseconds(kChunk * 10'000 / bitsPerSecond + 3);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    std::string from = port.readSome();
    if (from.find(kXoff) != std::string::npos &&
        from.find(kXon, from.rfind(kXoff)) == std::string::npos) {
      ASSERT_TRUE(awaitXon(port));
    }
    port.write(bytes.substr(at, kChunk));
    std::this_thread::sleep_for(chunkTime);
  }
}

class LaptopSimProgram : public testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  std::string binary() const {
    const char* binDir = std::getenv("VORLIX_BIN_DIR");
    return std::string(binDir ? binDir : ".") + "/tools/laptop-sim/laptop-sim";
  }

  // Starts the program and returns the pty path it announces.
  std::string start(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    const std::string errPath = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> all{binary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    if (spawned != 0) {
      pid_ = -1;
      return {};
    }
    const std::string line = readLine(milliseconds(5000));
    return line.starts_with("port: ") ? line.substr(6) : std::string();
  }

  std::string readLine(milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      if (const auto newline = stdout_.find('\n'); newline != std::string::npos) {
        std::string line = stdout_.substr(0, newline);
        stdout_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !readable(out_, left)) return {};
      char buffer[1024];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return {};
      stdout_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The next summary block, up to its empty line.
  std::map<std::string, std::string> readSummary(milliseconds timeout) {
    std::map<std::string, std::string> summary;
    for (std::string line = readLine(timeout); !line.empty(); line = readLine(timeout)) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos) summary[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return summary;
  }

  // The exit code, or -1 when the program did not end within `timeout`.
  int exitCode(milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return -1;
  }

  std::string errors() const { return readFile(dir_ / "stderr.txt"); }

  struct Finished {
    int status;
    std::string out;
    std::string err;
  };

  // Runs the program to its end (within a few seconds) with no terminal and no PC.
  Finished runToEnd(const std::vector<std::string>& args) {
    const std::string outPath = (dir_ / "run-stdout.txt").string();
    const std::string errPath = (dir_ / "run-stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all{binary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return {-1, {}, {}};
    }
    const int status = exitCode(milliseconds(5000));
    return {status, readFile(outPath), readFile(errPath)};
  }

  vorlix::testsupport::TempDirectory directory_{vorlix::testsupport::TempDirectory::KeepCurrent{},
                                                "laptop-sim-test"};
  const std::filesystem::path& dir_ = directory_.path();
  pid_t pid_ = -1;
  int out_ = -1;
  std::string stdout_;
};

long number(const std::map<std::string, std::string>& summary, const std::string& key) {
  const auto found = summary.find(key);
  return found == summary.end() ? -1 : std::stol(found->second);
}

TEST_F(LaptopSimProgram, SavePausesOnXoffThenLoadsFromACarefulSenderInOneSession) {
  const std::string saved = printable(600) + std::string("\x11\x13\x1a\xff", 4);
  writeFile(dir_ / "in.bin", saved);
  const std::string link = (dir_ / "com1").string();
  const std::string path =
      start({"--speed", "9600", "--drain", "500", "--link", link, "save",
             (dir_ / "in.bin").string(), "load", "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  EXPECT_EQ(std::filesystem::read_symlink(link), path);

  {
    PcPort pc(link);
    ASSERT_TRUE(pc.isOpen());
    EXPECT_EQ(pc.readFor(milliseconds(100)), "") << "a save waits for its start";
    kill(pid_, SIGUSR1);
    std::string got = pc.readCount(100, milliseconds(3000));
    ASSERT_GE(got.size(), 100u);
    pc.write(std::string(1, kXoff));
    // Paused: the line falls silent before the end of the file. A save that went on would
    // keep it busy to its last byte, however slowly the machine runs. (How few bytes follow
    // an XOFF is the saver's own test.)
    got += pc.readUntilQuiet(milliseconds(250));
    EXPECT_LT(got.size(), saved.size()) << "XOFF must pause the save";
    pc.write(std::string(1, kXon));
    got += pc.readCount(saved.size() + 1 - got.size(), milliseconds(5000));
    EXPECT_EQ(got, saved + kEndOfFile);
  }
  auto summary = readSummary(milliseconds(3000));
  EXPECT_EQ(summary["transfer"], "save");
  EXPECT_EQ(number(summary, "bytes_sent"), static_cast<long>(saved.size() + 1));
  EXPECT_EQ(number(summary, "xoff_count"), 1);
  EXPECT_EQ(number(summary, "xon_count"), 1);
  EXPECT_EQ(summary["result"], "complete");
  // 605 bytes at 960 bytes/s, plus the pause.
  EXPECT_GE(std::stod(summary["elapsed_seconds"]), 0.85);

  // The port is closed and opened again between the transfers, by its own path this time.
  // Four chunks at once outrun the program, which says XOFF before its buffer is full; then
  // the rest goes carefully.
  const std::string loaded = printable(300);
  {
    PcPort pc(path);
    ASSERT_TRUE(pc.isOpen());
    const std::string burst = loaded.substr(0, 96);
    pc.write(burst);
    EXPECT_EQ(pc.readCount(1, milliseconds(5000)), std::string(1, kXoff));
    ASSERT_TRUE(awaitXon(pc));
    sendInChunks(pc, loaded.substr(burst.size()) + kEndOfFile, 9600);
  }
  summary = readSummary(milliseconds(5000));
  EXPECT_EQ(summary["transfer"], "load");
  EXPECT_EQ(number(summary, "bytes_lost"), 0);
  EXPECT_EQ(number(summary, "bytes_loaded"), static_cast<long>(loaded.size()));
  EXPECT_GE(number(summary, "xoff_count"), 1);
  EXPECT_GE(number(summary, "xon_count"), number(summary, "xoff_count") - 1);
  EXPECT_EQ(summary["end"], "eof");
  EXPECT_EQ(summary["result"], "complete");
  EXPECT_EQ(readFile(dir_ / "out.bin"), loaded);
  EXPECT_EQ(exitCode(milliseconds(3000)), 0) << errors();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
      << "the link goes with the program";
}

TEST_F(LaptopSimProgram, SenderIgnoringXoffLosesBytesAndTheSummaryCountsThem) {
  const std::string sent = printable(800) + kEndOfFile;
  const std::string path = start({"--speed", "19200", "--drain", "400", "--quiet-ms", "300", "load",
                                  "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  PcPort pc(path);
  ASSERT_TRUE(pc.isOpen());
  pc.write(sent);
  const auto summary = readSummary(milliseconds(5000));
  const long loaded = number(summary, "bytes_loaded");
  const long lost = number(summary, "bytes_lost");
  EXPECT_EQ(number(summary, "bytes_received"), static_cast<long>(sent.size()));
  EXPECT_GT(lost, 300);
  EXPECT_EQ(loaded + lost, static_cast<long>(sent.size())) << "the 26 was lost with the rest";
  EXPECT_EQ(summary.at("end"), "quiet");
  EXPECT_EQ(summary.at("result"), "lost bytes");
  // One XOFF however much is lost, and the XON once the program caught up.
  EXPECT_EQ(number(summary, "xoff_count"), 1);
  EXPECT_EQ(number(summary, "xon_count"), 1);
  EXPECT_EQ(pc.readFor(milliseconds(50)), std::string({kXoff, kXon}));
  const std::string out = readFile(dir_ / "out.bin");
  EXPECT_EQ(static_cast<long>(out.size()), loaded);
  EXPECT_EQ(out.substr(0, 64), sent.substr(0, 64));
  EXPECT_TRUE(isSubsequence(out, sent));
  EXPECT_EQ(exitCode(milliseconds(3000)), 1) << errors();
}

TEST_F(LaptopSimProgram, BytesThePcHasNotReadYetOutliveTheEndOfTheRun) {
  std::string saved;
  for (int i = 0; i < 5000; ++i) saved.push_back(static_cast<char>(i % 256));
  writeFile(dir_ / "in.bin", saved);
  const std::string path =
      start({"--start-now", "--rate", "200000", "--no-eof", "save", (dir_ / "in.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  const auto summary = readSummary(milliseconds(3000));
  EXPECT_EQ(summary.at("result"), "complete");
  EXPECT_EQ(number(summary, "bytes_sent"), static_cast<long>(saved.size()));
  // Not a wait for anything: time passes, well beyond the few looks at an emptied line that
  // end a run, and the program must still be there.
  std::this_thread::sleep_for(milliseconds(300));
  PcPort pc(path);
  ASSERT_TRUE(pc.isOpen()) << "the port outlives the transfers while bytes wait for the PC";
  EXPECT_EQ(pc.readCount(saved.size(), milliseconds(3000)), saved);
  EXPECT_EQ(exitCode(milliseconds(3000)), 0) << errors();
}

// A stop does not wait for a PC that reads nothing: the run ends at once, its unread bytes
// lost, without the look for a reader that would give up only after seconds and say so.
TEST_F(LaptopSimProgram, AStopEndsTheRunAtOnceThoughThePcHasNotReadEverything) {
  writeFile(dir_ / "in.bin", printable(20000));
  const std::string path = start({"--start-now", "save", (dir_ / "in.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  PcPort pc(path);
  ASSERT_TRUE(pc.isOpen());
  // Bytes pile up unread on the PC's side before the stop.
  const auto end = Clock::now() + milliseconds(10000);
  while (pc.waiting() < 500 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_GE(pc.waiting(), 500);
  kill(pid_, SIGTERM);
  const auto summary = readSummary(milliseconds(5000));
  EXPECT_EQ(summary.at("result"), "cut short");
  EXPECT_EQ(exitCode(milliseconds(5000)), 1) << errors();
  EXPECT_EQ(errors().find("unread"), std::string::npos) << errors();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ConventionCase {
  std::vector<std::string> args;
  int status;
  bool onStdout;                     // else on standard error; the other stream stays empty
  std::vector<std::string> opening;  // the first lines
  bool nothingMore;                  // those are all the lines
};

const std::string kUsageLine = "Usage: laptop-sim [OPTION]... TRANSFER...";
const std::string kTryLine = "Try 'laptop-sim --help' for more information.";

TEST_F(LaptopSimProgram, HelpVersionAndUsageErrorsFollowTheCommandLineConventions) {
  const ConventionCase cases[] = {
      {{"--help"}, 0, true, {kUsageLine}, false},
      {{"-h"}, 0, true, {kUsageLine}, false},
      {{"--version"}, 0, true, {"laptop-sim " VORLIX_VERSION}, true},
      {{"-V"}, 0, true, {"laptop-sim " VORLIX_VERSION}, true},
      {{"--fast", "load"},
       2,
       false,
       {"laptop-sim: unknown option '--fast'", kUsageLine, kTryLine},
       true},
      {{"load", "--speed", "fast"},
       2,
       false,
       {"laptop-sim: --speed: not a number from 1 to 10000000: 'fast'", kUsageLine, kTryLine},
       true},
      {{"load", "--hold", "100"},
       2,
       false,
       {"laptop-sim: --hold: AT:MS with AT from 1 and MS from 1 to 86400000, not '100'", kUsageLine,
        kTryLine},
       true},
  };
  for (const ConventionCase& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
    const Finished run = runToEnd(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(c.onStdout ? run.err : run.out, "");
    const std::vector<std::string> lines = linesOf(c.onStdout ? run.out : run.err);
    ASSERT_GE(lines.size(), c.opening.size()) << run.out << run.err;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.opening.size()), c.opening);
    if (c.nothingMore) {
      EXPECT_EQ(lines.size(), c.opening.size()) << run.out << run.err;
    }
  }
  // The help lists the options, then the exit statuses.
  const std::string help = runToEnd({"--help"}).out;
  const auto options = help.find("\nOptions:\n");
  EXPECT_NE(options, std::string::npos) << help;
  EXPECT_NE(help.find("\n  --opens-after N  ", options), std::string::npos) << help;
  EXPECT_NE(help.find("\n  --opens-when-told  ", options), std::string::npos) << help;
  EXPECT_NE(help.find("\nExit status:\n  0  ", options), std::string::npos) << help;
}

TEST_F(LaptopSimProgram, ALateOpenLosesTheFirstBytesAndTheSummaryCountsThem) {
  const std::string early(30, 'j');
  const std::string rest = printable(200);
  const std::string path = start(
      {"--speed", "19200", "--opens-after", "30", "load", "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  PcPort pc(path);
  ASSERT_TRUE(pc.isOpen());
  pc.write(early + rest + kEndOfFile);
  const auto summary = readSummary(milliseconds(5000));
  EXPECT_EQ(number(summary, "bytes_before_open"), 30);
  EXPECT_EQ(number(summary, "bytes_loaded"), static_cast<long>(rest.size()));
  EXPECT_EQ(number(summary, "bytes_lost"), 0);
  EXPECT_EQ(number(summary, "xoff_count"), 0) << "30 early bytes are fewer than the XOFF needs";
  EXPECT_EQ(number(summary, "holds"), 0);
  EXPECT_EQ(summary.at("rate_after_hold"), "0.0");
  EXPECT_EQ(summary.at("end"), "eof");
  EXPECT_EQ(summary.at("result"), "lost bytes");
  EXPECT_EQ(readFile(dir_ / "out.bin"), rest);
  EXPECT_EQ(exitCode(milliseconds(3000)), 1) << errors();
}

// The PC writes 41 bytes, the last of which draws the XOFF, so all have arrived when it comes;
// SIGUSR1 then opens COM:, and what the PC writes after it loads.
TEST_F(LaptopSimProgram, AnOpenWhenToldKeepsTheEarlyXoffAndLoadsWhatComesAfterIt) {
  const std::string early(41, 'j');
  const std::string rest = printable(100);
  const std::string path = start(
      {"--speed", "19200", "--opens-when-told", "load", "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  PcPort pc(path);
  ASSERT_TRUE(pc.isOpen());
  pc.write(early);
  EXPECT_EQ(pc.readCount(1, milliseconds(5000)), std::string(1, kXoff));
  kill(pid_, SIGUSR1);
  pc.write(rest + kEndOfFile);
  ASSERT_TRUE(awaitXon(pc)) << "the first take after the open";
  const auto summary = readSummary(milliseconds(5000));
  EXPECT_EQ(number(summary, "bytes_before_open"), 41);
  EXPECT_EQ(number(summary, "bytes_loaded"), static_cast<long>(rest.size()));
  EXPECT_EQ(number(summary, "xoff_count"), 1);
  EXPECT_EQ(number(summary, "xon_count"), 1);
  EXPECT_EQ(summary.at("end"), "eof");
  EXPECT_EQ(summary.at("result"), "lost bytes");
  EXPECT_EQ(readFile(dir_ / "out.bin"), rest);
  EXPECT_EQ(exitCode(milliseconds(3000)), 1) << errors();
}

// The PC writes 100 bytes at once: the hold at the 50th lets the buffer fill to the XOFF (at
// the 90th); the PC sends the rest after the XON that follows the hold.
TEST_F(LaptopSimProgram, AHoldDrawsAnXoffAndTheSummaryGivesTheRateAfterIt) {
  const std::string first = printable(100);
  const std::string second = printable(150);
  const std::string path = start(
      {"--speed", "19200", "--hold", "50:1000", "load", "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  {
    PcPort pc(path);
    ASSERT_TRUE(pc.isOpen());
    pc.write(first);
    EXPECT_EQ(pc.readCount(1, milliseconds(5000)), std::string(1, kXoff));
    ASSERT_TRUE(awaitXon(pc));
    pc.write(second + kEndOfFile);
  }
  const auto summary = readSummary(milliseconds(5000));
  EXPECT_EQ(number(summary, "holds"), 1);
  EXPECT_EQ(number(summary, "xoff_count"), 1);
  EXPECT_EQ(number(summary, "xon_count"), 1);
  EXPECT_EQ(number(summary, "most_after_xoff"), 10);
  EXPECT_EQ(number(summary, "bytes_lost"), 0);
  EXPECT_EQ(number(summary, "bytes_before_open"), 0);
  // 151 bytes after the hold, over its end to the last: below the line's 1920 bytes/s, since
  // the queue had to run down to the XON first.
  const double afterHold = std::stod(summary.at("rate_after_hold"));
  EXPECT_GT(afterHold, 0.0);
  EXPECT_LT(afterHold, 1920.0);
  EXPECT_EQ(summary.at("result"), "complete");
  EXPECT_EQ(readFile(dir_ / "out.bin"), first + second);
  EXPECT_EQ(exitCode(milliseconds(3000)), 0) << errors();
}

// The emulated firmware takes the PC's bytes a batch at a time: 100 bytes written at once
// bring at least one batch of 42 or more, and its XOFF.
TEST_F(LaptopSimProgram, AProfilePlaysItsLaptopAndTheSummaryNamesItAndItsSeed) {
  const std::string first = printable(100);
  const std::string rest = printable(200);
  const std::string path = start({"--speed", "19200", "--profile", "firmware-basic", "--seed", "5",
                                  "load", "--out", (dir_ / "out.bin").string()});
  ASSERT_FALSE(path.empty()) << errors();
  {
    PcPort pc(path);
    ASSERT_TRUE(pc.isOpen());
    pc.write(first);
    EXPECT_EQ(pc.readCount(1, milliseconds(5000)), std::string(1, kXoff));
    ASSERT_TRUE(awaitXon(pc));
    sendInChunks(pc, rest + kEndOfFile, 19200);
  }
  const auto summary = readSummary(milliseconds(5000));
  EXPECT_EQ(summary.at("profile"), "firmware-basic");
  EXPECT_EQ(summary.at("seed"), "5");
  EXPECT_GE(number(summary, "xoff_count"), 1);
  EXPECT_EQ(number(summary, "bytes_lost"), 0);
  EXPECT_EQ(summary.at("result"), "complete");
  EXPECT_EQ(readFile(dir_ / "out.bin"), first + rest);
  EXPECT_EQ(exitCode(milliseconds(3000)), 0) << errors();
}

}  // namespace
