// `vorlix send --co` and `vorlix receive --co` against a fake laptop: a small model that takes
// the BASIC program as LOAD does, then, once "RUN" is typed, runs the line protocol as the
// loader and the dumper do (the loader's checks written again here, as the BASIC does them).
#include <gtest/gtest.h>

#include <map>

#include "commands/CoReceiveCommand.h"
#include "commands/CoSendCommand.h"
#include "commands/CommandWorld.h"
#include "core/ControlBytes.h"
#include "laptopfiles/HexLines.h"

namespace vorlix::testsupport {
namespace {

std::string coFile(int start, int entry, const std::string& program) {
  std::string file;
  for (const int word : {start, static_cast<int>(program.size()), entry}) {
    file += static_cast<char>(word & 0xFF);
    file += static_cast<char>((word >> 8) & 0xFF);
  }
  return file + program;
}

std::string someProgram(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 13 + 5) & 0xFF);
  return bytes;
}

int hexPair(const std::string& line, std::size_t at) {
  auto digit = [](char c) { return c - 48 - (c > 64 ? 7 : 0); };
  return digit(line[at]) * 16 + digit(line[at + 1]);
}

// The laptop: LOAD until the 26, RUN a second later, then the loader's protocol.
class FakeLaptop {
 public:
  explicit FakeLaptop(CommandWorld& world) : world_(world) {
    world_.driver.onSend([this](int, std::uint8_t byte) { take(static_cast<char>(byte)); });
  }
  ~FakeLaptop() { world_.driver.onSend({}); }

  // What the line does to the bytes after RUN: the count-th byte dropped, the line numbered
  // `doubled` sent twice, a digit of the line `damaged` changed.
  std::optional<std::size_t> dropByte;
  std::optional<int> doubled;
  std::optional<int> damaged;
  bool noRoom = false;
  bool saveFails = false;

  // After RUN, the laptop's 64-byte queue as its firmware keeps it: XOFF when a byte comes
  // while 40 wait, XON when BASIC takes one while fewer than 3 wait, a byte dropped when 64
  // wait; BASIC takes a byte every `drainEvery`; XOFF and XON reach the PC `latency` late.
  bool queued = false;
  std::chrono::nanoseconds drainEvery = std::chrono::milliseconds(30);
  std::chrono::nanoseconds latency = std::chrono::milliseconds(16);
  int dropped = 0;

  std::string program;  // as LOADed
  std::map<int, int> memory;
  std::string saved;  // "NAME,start,end,entry" once SAVEM ran

 private:
  void take(char c) {
    if (!running_) {
      if (c == kEndOfFile) {
        running_ = true;
        world_.clock.at(world_.clock.now() + std::chrono::seconds(1),
                        [this] { world_.driver.receive(1, noRoom ? "M\r\n" : "R\r\n"); });
      } else {
        program += c;
      }
      return;
    }
    if (over_) return;
    if (queued) {
      if (queue_.size() >= 64) {
        ++dropped;
        return;
      }
      if (queue_.size() >= 40 && !xoffSent_) {
        xoffSent_ = true;
        world_.clock.at(world_.clock.now() + latency,
                        [this] { world_.driver.receive(1, std::string(1, kXoff)); });
      }
      queue_ += c;
      if (!draining_) drainLater();
      return;
    }
    process(c);
  }

  void drainLater() {
    draining_ = true;
    world_.clock.at(world_.clock.now() + drainEvery, [this] {
      draining_ = false;
      if (queue_.empty() || over_) return;
      const char c = queue_[0];
      queue_.erase(0, 1);
      if (queue_.size() < 3 && xoffSent_) {
        xoffSent_ = false;
        world_.clock.at(world_.clock.now() + latency,
                        [this] { world_.driver.receive(1, std::string(1, kXon)); });
      }
      process(c);
      drainLater();
    });
  }

  void process(char c) {
    if (over_) return;
    if (dropByte && afterRun_++ == *dropByte) return;
    if (c != '\r') {
      line_ += c;
      return;
    }
    std::string line = line_;
    line_.clear();
    if (!line.empty() && line[0] == 'D' && line.size() > 5) {
      const int number = hexPair(line, 1) * 256 + hexPair(line, 3);
      if (damaged && number == *damaged) line[9] = line[9] == '0' ? '1' : '0';
      takeLine(line);
      if (doubled && number == *doubled && !over_) {
        doubled.reset();
        takeLine(line);
      }
      return;
    }
    takeLine(line);
  }

  void reply(const std::string& text) {
    over_ = true;
    world_.driver.receive(1, text);
  }

  void takeLine(const std::string& line) {
    if (over_ || line.empty()) return;
    if (line[0] == 'D') {
      const int high = hexPair(line, 1);
      const int low = hexPair(line, 3);
      const int count = hexPair(line, 5);
      int check = high + low + count;
      if (high * 256 + low != next_ || count < 1 || count > 32 ||
          line.size() != 9 + 2 * static_cast<std::size_t>(count)) {
        return reply(
            "\x11"
            "B " +
            std::to_string(next_) + " \r\n");
      }
      for (int i = 0; i < count; ++i) {
        const int value = hexPair(line, 7 + 2 * static_cast<std::size_t>(i));
        memory[address_++] = value;
        check += value;
        sum_ += value;
      }
      if ((check & 255) != hexPair(line, 7 + 2 * static_cast<std::size_t>(count))) {
        return reply(
            "\x11"
            "B " +
            std::to_string(next_) + " \r\n");
      }
      ++next_;
    } else if (line[0] == 'E') {
      if (hexPair(line, 1) * 256 + hexPair(line, 3) != next_) {
        return reply(
            "\x11"
            "B " +
            std::to_string(next_) + " \r\n");
      }
      if (hexPair(line, 9) * 256 + hexPair(line, 11) != (sum_ & 0xFFFF)) {
        return reply("\x11T\r\n");
      }
      saved = "saved";
      reply(saveFails ? "\x11V\r\n\x11X 7 \r\n" : "\x11V\r\n");
    }
  }

  CommandWorld& world_;
  std::string queue_;
  bool xoffSent_ = false;
  bool draining_ = false;
  bool running_ = false;
  bool over_ = false;
  std::size_t afterRun_ = 0;
  std::string line_;
  int next_ = 0;
  int address_ = 0;
  int sum_ = 0;
};

class CoCommandTest : public ::testing::Test, public CommandWorld {
 protected:
  CommandOutcome sendCo(const std::string& file, LaptopModel model = LaptopModel::Model100) {
    TransferOptions options;
    options.kind = CommandKind::Send;
    options.file = file;
    options.machineCode = true;
    options.model = model;
    CommandServices parts = services();
    return coSendCommand(options, parts);
  }
  CommandOutcome receiveCo(const std::string& name, const std::string& file) {
    TransferOptions options;
    options.kind = CommandKind::Receive;
    options.file = file;
    options.machineCode = true;
    options.laptopName = name;
    CommandServices parts = services();
    return coReceiveCommand(options, parts);
  }
};

TEST_F(CoCommandTest, TheLoaderGoesFirstThenEveryByteInCheckedLinesUntilSaved) {
  const std::string program = someProgram(300);
  fs.addFile("/work/game.co", coFile(60000, 60010, program));
  FakeLaptop laptop(*this);
  EXPECT_EQ(sendCo("game.co"), CommandOutcome::Done) << status.text;
  EXPECT_NE(laptop.program.find("CLEAR 256,60000:"), std::string::npos) << laptop.program;
  EXPECT_NE(laptop.program.find("SAVEM \"GAME\",60000,60299,60010"), std::string::npos);
  EXPECT_NE(laptop.program.find("OPEN \"COM:88N1E\" FOR INPUT AS 1"), std::string::npos);
  EXPECT_EQ(laptop.saved, "saved");
  ASSERT_EQ(laptop.memory.size(), program.size());
  for (std::size_t i = 0; i < program.size(); ++i) {
    EXPECT_EQ(laptop.memory[static_cast<int>(i)], static_cast<unsigned char>(program[i]));
  }
  EXPECT_NE(status.text.find("LOAD \"COM:88N1E\""), std::string::npos) << status.text;
  EXPECT_NE(status.text.find("On the laptop now: RUN"), std::string::npos) << status.text;
  EXPECT_NE(status.text.find("sent 300 bytes in "), std::string::npos) << status.text;
  EXPECT_NE(status.text.find("every line checked; the laptop saved GAME.CO"), std::string::npos);
}

// BASIC takes the lines far slower than they come, so the queue is full nearly all the time:
// behind a 16 ms adapter an XOFF comes 30 bytes late at 19200 bit/s, more than the laptop's
// slack of 23, and only the windows keep its queue from overflowing.
TEST_F(CoCommandTest, ALaptopThatTakesTheLinesSlowlyLosesNoByteBehindALateXoff) {
  const std::string program = someProgram(200);
  fs.addFile("/work/slow.co", coFile(60000, 60000, program));
  FakeLaptop laptop(*this);
  laptop.queued = true;
  TransferOptions options;
  options.kind = CommandKind::Send;
  options.file = "slow.co";
  options.machineCode = true;
  options.fast = true;
  CommandServices parts = services();
  EXPECT_EQ(coSendCommand(options, parts), CommandOutcome::Done) << status.text;
  EXPECT_EQ(laptop.dropped, 0);
  EXPECT_EQ(laptop.saved, "saved");
  ASSERT_EQ(laptop.memory.size(), program.size());
  // Seven lines and the sync lines at 33 bytes a second, and a pause for each window.
  EXPECT_LT(clock.now(), std::chrono::seconds(30));
}

TEST_F(CoCommandTest, TheTandy200GetsItsOwnParametersAndMemory) {
  fs.addFile("/work/t.co", coFile(59000, 59000, someProgram(40)));
  FakeLaptop laptop(*this);
  EXPECT_EQ(sendCo("t.co", LaptopModel::Tandy200), CommandOutcome::Done) << status.text;
  EXPECT_NE(laptop.program.find("\"COM:88N1ENN\" FOR INPUT"), std::string::npos);
  EXPECT_NE(status.text.find("LOAD \"COM:88N1ENN\""), std::string::npos);
}

struct LineFaultCase {
  std::string name;
  std::function<void(FakeLaptop&)> arrange;
  std::string told;
};

TEST_F(CoCommandTest, ALineThatArrivesWrongStopsTheSendAndIsNamed) {
  const std::vector<LineFaultCase> cases = {
      {"damaged", [](FakeLaptop& l) { l.damaged = 3; },
       "vorlix: the laptop found line 3 of the program damaged, lost or doubled; nothing was "
       "saved\n"},
      {"lost byte", [](FakeLaptop& l) { l.dropByte = 6 + 2 * 74 + 20; },
       "vorlix: the laptop found line 2 of the program damaged, lost or doubled"},
      {"lost line end", [](FakeLaptop& l) { l.dropByte = 6 + 74 + 73; },
       "vorlix: the laptop found line 1 of the program"},
      {"doubled", [](FakeLaptop& l) { l.doubled = 4; }, "vorlix: the laptop found line 5 "},
      {"SAVEM fails", [](FakeLaptop& l) { l.saveFails = true; },
       "vorlix: the laptop's BASIC stopped the loader with error 7 (its screen names it); "
       "nothing was saved\n"},
      {"no room", [](FakeLaptop& l) { l.noRoom = true; },
       "vorlix: the laptop has no room for GAME.CO (300 bytes"},
  };
  for (const LineFaultCase& c : cases) {
    CommandWorld::status.text.clear();
    fs.addFile("/work/game.co", coFile(60000, 60000, someProgram(300)));
    FakeLaptop laptop(*this);
    c.arrange(laptop);
    EXPECT_EQ(sendCo("game.co"), CommandOutcome::Failed) << c.name;
    if (c.name != "SAVEM fails") {
      EXPECT_EQ(laptop.saved, "") << c.name;
    }
    EXPECT_NE(status.text.find(c.told), std::string::npos) << c.name << "\n" << status.text;
    EXPECT_FALSE(driver.started(1));
  }
}

TEST_F(CoCommandTest, ARefusalPutsNothingOnTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {coFile(60000, 60000, "abc").substr(0, 8),
       "vorlix: game.co: its header gives a length of 3 bytes, but 2 follow it\n"},
      {coFile(65000, 0, std::string(600, 'x')),
       "vorlix: game.co: start 65000 plus length 600 is 65600, beyond the 65536 bytes"},
      {coFile(62900, 0, std::string(100, 'x')),
       "vorlix: game.co: start 62900 plus length 100 is 63000, above 62960, the top of BASIC"},
      {coFile(33000, 0, std::string(100, 'x')), "vorlix: game.co: start 33000 is below 34916"},
  };
  for (const auto& [file, told] : cases) {
    CommandWorld::status.text.clear();
    fs.addFile("/work/game.co", file);
    EXPECT_EQ(sendCo("game.co"), CommandOutcome::Failed);
    EXPECT_EQ(status.text.substr(0, told.size()), told);
    EXPECT_FALSE(portStarted());
  }
  EXPECT_EQ(sendCo("nofile.co"), CommandOutcome::Failed);
  EXPECT_NE(status.text.find("error 53: file not found (nofile.co)"), std::string::npos)
      << status.text;
  EXPECT_FALSE(portStarted());
}

// The dumper's side: once RUN is typed the laptop sends `lines`, or "N" for a name it lacks.
void dumperSends(CommandWorld& world, const std::string& lines) {
  world.driver.onSend([&world, lines](int, std::uint8_t byte) {
    if (byte == static_cast<std::uint8_t>(kEndOfFile)) {
      world.clock.at(world.clock.now() + std::chrono::seconds(1),
                     [&world, lines] { world.driver.receive(1, lines); });
    }
  });
}

std::string asSent(const std::vector<Text>& lines) {
  std::string text;
  for (const Text& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(CoCommandTest, TheDumpersCheckedLinesBecomeTheFile) {
  const std::string file = coFile(59000, 59001, someProgram(100));
  dumperSends(*this, asSent(hexLines(file)));
  EXPECT_EQ(receiveCo("game", "game.co"), CommandOutcome::Done) << status.text;
  driver.onSend({});
  EXPECT_EQ(fs.content("/work/game.co"), file);
  EXPECT_NE(driver.sent(1).find("N$=\"GAME  CO\""), std::string::npos);
  EXPECT_NE(driver.sent(1).find("FOR R=63842 TO "), std::string::npos);
}

TEST_F(CoCommandTest, ABadLineOrAMissingNameLeavesNoFile) {
  const std::string file = coFile(59000, 59001, someProgram(100));
  std::vector<Text> damaged = hexLines(file);
  damaged[1][12] = damaged[1][12] == '0' ? '1' : '0';
  std::vector<Text> shortened = hexLines(coFile(59000, 59001, someProgram(100)).substr(0, 90));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {asSent(damaged), "vorlix: line 1 came damaged, lost or doubled; game.co was not written"},
      {asSent(shortened), "game.co was not written"},
      {"N\r\n", "vorlix: error 53: file not found (GAME.CO on the laptop)\n"},
      {"X 7 \r\n", "vorlix: the laptop's BASIC stopped the dumper with error 7"},
  };
  for (const auto& [sent, told] : cases) {
    CommandWorld::status.text.clear();
    dumperSends(*this, sent);
    EXPECT_EQ(receiveCo("GAME", "game.co"), CommandOutcome::Failed) << told;
    driver.onSend({});
    EXPECT_NE(status.text.find(told), std::string::npos) << status.text;
    EXPECT_FALSE(fs.exists("/work/game.co")) << told;
  }
}

}  // namespace
}  // namespace vorlix::testsupport
