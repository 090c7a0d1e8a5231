// Whole transfers: the real vorlix in tmux against laptop-sim on a pseudo-terminal at 19200
// bit/s; the files compared byte for byte and the counter read from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "e2e/E2eSupport.h"
#include "e2e/LaptopSimProcess.h"
#include "e2e/TmuxSession.h"
#include "e2e/VorlixInTmux.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}
std::string textOf(std::size_t n) {
  std::string s;
  while (s.size() < n)
    s += "10 PRINT \"HELLO, WORLD\"; REM line " + std::to_string(s.size()) + "\r\n";
  return s.substr(0, n);
}
std::string everyByte(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 37 + i / 256) & 0xFF);
  return s;
}

// vorlix at 19200 bit/s in a temporary directory, its COM1 on the simulator's pty.
class TransferEndToEnd : public ::testing::Test {
 protected:
  void startVorlix(const std::string& port, const std::string& driver = "") {
    TmuxOptions options = vorlixOptions(port, dir.path());
    if (!driver.empty()) options.environment["VORLIX_DRIVER"] = driver;
    ASSERT_TRUE(startAtMenu(tmux, "t", options));
  }
  std::string counter() {
    std::string row = tmux->capturePane()[19];
    return row.size() > 29 ? row.substr(29) : "";  // behind the sign's blank
  }
  // A receive of `name` (answering the question with `choice` when the file exists) of what
  // the laptop saves.
  void receive(LaptopSimProcess& sim, const std::string& name, const std::string& choice,
               std::size_t expectedBytes) {
    ASSERT_TRUE(startReceiveOf(*tmux, name, choice));
    if (choice == "q" || choice == "Q") return;
    sim.startSave();
    EXPECT_TRUE(waitUntil([&] { return counter() == std::to_string(expectedBytes); }, 30s))
        << tmux->screen();
    tmux->sendText(" ");
  }
  // A send of `name`; `eof` answers the end-of-file question.
  void send(const std::string& name, bool eof, const std::string& expectedCounter) {
    ASSERT_TRUE(startSendOf(*tmux, name));
    ASSERT_TRUE(tmux->waitForText("Do you need EOF? (Y/N)", 60s)) << tmux->screen();
    EXPECT_EQ(counter(), expectedCounter);
    tmux->sendText(eof ? "y" : "n");
  }

  TempDirectory dir;
  std::optional<TmuxSession> tmux;
};

TEST_F(TransferEndToEnd, ReceiveIntoANewFileStoresEveryByteAndTheEnd) {
  std::string data = everyByte(3000);
  writeFile(dir.path() / "laptop.bin", data);
  // The simulator stays (--repeat 0) until told to go, so that the port is still there when
  // vorlix opens it again after the transfer.
  LaptopSimProcess sim(
      {"--speed", "19200", "--repeat", "0", "save", (dir.path() / "laptop.bin").string()});
  startVorlix(sim.port());
  receive(sim, "new.do", "", data.size() + 1);
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(readFile(dir.path() / "NEW.DO"), data + "\x1a");
}

TEST_F(TransferEndToEnd, OverwriteAppendAtAByte26AndQuitAtTheQuestion) {
  std::string data = textOf(500);
  writeFile(dir.path() / "laptop.do", data);
  writeFile(dir.path() / "over.do", "old content that goes away");
  writeFile(dir.path() / "App.Do", std::string("kept\x1a"
                                               "after",
                                               10));
  writeFile(dir.path() / "keep.do", "untouched");
  LaptopSimProcess sim(
      {"--speed", "19200", "--repeat", "0", "save", (dir.path() / "laptop.do").string()});
  startVorlix(sim.port());
  receive(sim, "over.do", "o", data.size() + 1);
  ASSERT_TRUE(waitForMenu(*tmux));
  receive(sim, "APP.DO", "a", data.size() + 1);
  ASSERT_TRUE(waitForMenu(*tmux));
  receive(sim, "KEEP.DO", "q", 0);
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(readFile(dir.path() / "over.do"), data + "\x1a");
  EXPECT_EQ(readFile(dir.path() / "App.Do"), "kept" + data + "\x1a");  // from the byte 26 on
  EXPECT_EQ(readFile(dir.path() / "keep.do"), "untouched");
}

TEST_F(TransferEndToEnd, SendsOfEmpty24_25And48BytesWithTheEndOfFileByte) {
  struct Case {
    std::size_t length;
  };
  writeFile(dir.path() / "E0.DO", "");
  writeFile(dir.path() / "E24.DO", textOf(24));
  writeFile(dir.path() / "E25.DO", textOf(25));
  writeFile(dir.path() / "E48.DO", textOf(48));
  LaptopSimProcess sim(
      {"--speed", "19200", "--repeat", "0", "load", "--out", (dir.path() / "got").string()});
  startVorlix(sim.port());
  for (std::size_t n : {0, 24, 25, 48}) {
    send("e" + std::to_string(n) + ".do", true, std::to_string(n));
    ASSERT_TRUE(waitForMenu(*tmux));
  }
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sim.number("bytes_lost", i), 0);
  EXPECT_EQ(readFile(dir.path() / "got"), "");
  EXPECT_EQ(readFile(dir.path() / "got.2"), textOf(24));
  EXPECT_EQ(readFile(dir.path() / "got.3"), textOf(25));
  EXPECT_EQ(readFile(dir.path() / "got.4"), textOf(48));
}

TEST_F(TransferEndToEnd, RawSendOfEveryByteValueWithAndWithoutTheByte26) {
  std::string data = everyByte(3000);
  writeFile(dir.path() / "BIN.CO", data);
  // A raw load has no end mark of its own: each is ended by the test once vorlix is back at
  // the menu, that is, once every byte of the send has been written to the line.
  LaptopSimProcess sim({"--speed", "19200", "--raw", "--quiet-ms", "0", "--repeat", "0", "load",
                        "--out", (dir.path() / "got").string()});
  startVorlix(sim.port());
  send("bin.co", false, "3000");
  ASSERT_TRUE(waitForMenu(*tmux));
  sim.endLoadOnceArrived();
  const auto first = sim.nextSummary(30s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->at("end"), "finished");
  send("bin.co", true, "3000");
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.endLoadOnceArrived();
  const auto second = sim.nextSummary(30s);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->at("bytes_lost"), "0");
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(readFile(dir.path() / "got"), data);
  EXPECT_EQ(readFile(dir.path() / "got.2"), data + "\x1a");
}

TEST_F(TransferEndToEnd, SlowLaptopHoldsChunksBackWithXoffAndLosesNothingIn8KB) {
  std::string data = textOf(8 * 1024);
  writeFile(dir.path() / "BIG.DO", data);
  // The laptop takes 1300 bytes/s of the send's 1375 (its top pace at 19200 bit/s): its buffer
  // fills slowly enough that XOFF comes again and again, and slowly enough that the bytes still
  // under way when it comes fit even when either program runs late (CI runs loaded): after the
  // XOFF, 24 free places last the PC 300 ms.
  LaptopSimProcess sim({"--speed", "19200", "--drain", "1300", "--repeat", "0", "load", "--out",
                        (dir.path() / "got").string()});
  startVorlix(sim.port());
  send("big.do", true, std::to_string(data.size()));
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(sim.number("bytes_lost"), 0) << sim.summaries();
  EXPECT_GT(sim.number("xoff_count"), 0);
  EXPECT_TRUE(readFile(dir.path() / "got") == data) << "the loaded file differs";
}

TEST_F(TransferEndToEnd, Receive8KBWithBlockWritesInBetweenLosesNothing) {
  std::string data = textOf(8 * 1024);
  writeFile(dir.path() / "laptop.do", data);
  LaptopSimProcess sim(
      {"--speed", "19200", "--repeat", "0", "save", (dir.path() / "laptop.do").string()});
  startVorlix(sim.port());
  receive(sim, "in.do", "", data.size() + 1);
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_GE(sim.number("xoff_count"), 7);  // one pause for each 1024-byte block
  EXPECT_EQ(readFile(dir.path() / "IN.DO"), data + "\x1a");
}

TEST_F(TransferEndToEnd, ThePcDriverOnTheEmulatedPcReceivesAndSendsToo) {
  std::string data = everyByte(2000);
  writeFile(dir.path() / "laptop.bin", data);
  writeFile(dir.path() / "OUT.DO", textOf(100));
  LaptopSimProcess sim({"--speed", "19200", "--repeat", "0", "save",
                        (dir.path() / "laptop.bin").string(), "load", "--out",
                        (dir.path() / "got").string()});
  startVorlix(sim.port(), "pc");
  receive(sim, "in.bin", "", data.size() + 1);
  ASSERT_TRUE(waitForMenu(*tmux));
  send("out.do", true, "100");
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  EXPECT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(readFile(dir.path() / "IN.BIN"), data + "\x1a");
  EXPECT_EQ(readFile(dir.path() / "got"), textOf(100));
}

// A tokenised program, as a disk drive keeps it (10 PRINT"HI", 20 GOTO 10), loads as its
// listing; one that does not parse goes as its bytes, as any other file.
TEST_F(TransferEndToEnd, ATokenisedProgramLoadsAsItsListingAndABrokenOneAsItsBytes) {
  const std::string program(
      "\x0c\x80\x0a\x00\xa3\x22HI\x22\x00"
      "\x15\x80\x14\x00\x88 10\x00\x00\x00",
      21);
  writeFile(dir.path() / "PROG.BA", program);
  writeFile(dir.path() / "BROKEN.BA", program.substr(0, 17));
  LaptopSimProcess sim(
      {"--speed", "19200", "--repeat", "0", "load", "--out", (dir.path() / "got").string()});
  startVorlix(sim.port());
  send("prog.ba", true, "26");
  ASSERT_TRUE(waitForMenu(*tmux));
  send("broken.ba", true, "17");
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  ASSERT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(readFile(dir.path() / "got"), "10 PRINT\"HI\"\r\n20 GOTO 10\r\n");
  EXPECT_EQ(readFile(dir.path() / "got.2"), program.substr(0, 17));  // the second load
}

// A BASIC load at 19200 bit/s behind an adapter whose latency timer vorlix has set low (2 ms): at
// the line rate it would pause every 40 bytes or so. The real program on real time can only
// show this with room to react: the 23 bytes of slack after an XOFF last 12 ms, and a loaded,
// sanitized CI run can take some of that. Later XOFFs (8 and 16 ms behind an adapter) are
// shown on virtual time, against the same laptop model (the send's flow tests and matrix).
class BasicLoadBehindAnAdapter : public TransferEndToEnd,
                                 public ::testing::WithParamInterface<std::string> {};

TEST_P(BasicLoadBehindAnAdapter, ArrivesWholeWithoutALostByteAndSeldomPauses) {
  const std::string data = textOf(4 * 1024);
  writeFile(dir.path() / "PROG.BA", data);
  LaptopSimProcess sim({"--speed", "19200", "--drain-profile", "basic", "--latency", "2",
                        "--repeat", "0", "load", "--out", (dir.path() / "got").string()});
  startVorlix(sim.port(), GetParam());
  send("prog.ba", true, std::to_string(data.size()));
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  ASSERT_TRUE(sim.finish(10s).has_value());
  // How many bytes followed one XOFF depends on how late a loaded machine sees it; what counts
  // is that none met a full buffer.
  EXPECT_EQ(sim.number("bytes_lost"), 0)
      << sim.number("most_after_xoff") << " bytes at most after one XOFF";
  EXPECT_EQ(readFile(dir.path() / "got"), data);
  // At the line rate this load pauses once in about 40 bytes; a pace that follows the laptop,
  // rarely: here fewer than one pause in 160 bytes.
  EXPECT_LT(sim.number("xoff_count") * 160, static_cast<long>(data.size()))
      << sim.number("xoff_count") << " pauses";
}

INSTANTIATE_TEST_SUITE_P(Drivers, BasicLoadBehindAnAdapter, ::testing::Values("", "pc"),
                         [](const ::testing::TestParamInfo<std::string>& which) {
                           return which.param.empty() ? std::string("LinuxTty") : "EmulatedPc";
                         });

// 48 bytes of short lines: the laptop's XOFF (at 40 queued) reaches the PC after the last
// byte, and BASIC, storing a line at each CR, releases it with XON some 0.6 s later, when
// vorlix has long asked its end-of-file question. That XON must not begin the next file.
TEST_F(TransferEndToEnd, ALoadThenASaveInOneRunLeavesNoStrayXonInTheSavedFile) {
  std::string program;
  for (int i = 0; i < 24; ++i) program += "1\r";
  const std::string saved = textOf(500);
  writeFile(dir.path() / "PROG.BA", program);
  writeFile(dir.path() / "laptop.do", saved);
  LaptopSimProcess sim({"--speed", "19200", "--drain-profile", "basic", "--latency", "2",
                        "--repeat", "0", "load", "--out", (dir.path() / "got").string(), "save",
                        (dir.path() / "laptop.do").string()});
  startVorlix(sim.port());
  send("prog.ba", true, "48");
  ASSERT_TRUE(waitForMenu(*tmux));
  // The save starts once the load has taken its last byte.
  waitUntil([&] { return readFile(dir.path() / "got") == program; }, 10s);
  ASSERT_EQ(readFile(dir.path() / "got"), program);
  receive(sim, "in.do", "", saved.size() + 1);
  ASSERT_TRUE(quitAtMenu(*tmux));
  sim.terminate();
  ASSERT_TRUE(sim.finish(10s).has_value());
  EXPECT_EQ(sim.number("xoff_count"), 1);
  EXPECT_EQ(readFile(dir.path() / "got"), program);
  EXPECT_EQ(readFile(dir.path() / "IN.DO"), saved + "\x1a");
}

// A laptop whose COM: opened only after the first bytes: they took its buffer past the XOFF
// level and the open emptied it, so no XON ever comes. The transfer screen says that the
// laptop holds the line after 2 s, and Ctrl-\ ends the send the clean way.
// The laptop's program opens COM: only when the test says so, after vorlix shows its hold:
// the early bytes drew the XOFF, the open keeps its mark and empties the queue, so no XON ever
// comes, however many bytes vorlix sent before it saw the XOFF. The late-open hint shows when
// fewer than 64 had gone, once the hold has lasted 5 s; not with the first notice.
TEST_F(TransferEndToEnd, ASendHeldByALaptopThatOpenedLateIsShownAndCtrlBackslashEndsIt) {
  writeFile(dir.path() / "PROG.BA", textOf(8000));
  LaptopSimProcess sim({"--speed", "19200", "--opens-when-told", "load"});
  startVorlix(sim.port());
  tmux->sendText("s");
  ASSERT_TRUE(tmux->waitForText("File to Send:", 5s)) << tmux->screen();
  tmux->sendText("prog.ba");
  tmux->sendKey("Enter");
  ASSERT_TRUE(tmux->waitForText("then any key here to start transfer...", 5s)) << tmux->screen();
  tmux->sendKey("Enter");
  ASSERT_TRUE(tmux->waitForText("The laptop holds the line (XOFF). Ctrl-\\ ends the send.", 30s))
      << tmux->screen();
  const std::vector<std::string> rows = tmux->capturePane();
  sim.openCom();
  const std::string hint = "It may not have been listening (COM: opened late)";
  // Due 3 s after the first notice; a send that had gone past 64 bytes never shows it.
  const bool hintedLater = tmux->waitForText(hint, 15s);
  tmux->sendKey("C-\\");
  ASSERT_TRUE(tmux->waitForText("status=0", 10s)) << tmux->screen();
  sim.terminate();
  ASSERT_TRUE(sim.finish(10s).has_value());
  const long sent = sim.number("bytes_received");
  EXPECT_EQ(sim.number("bytes_before_open"), sent) << sim.summaries();
  EXPECT_EQ(sim.number("xoff_count"), 1) << sim.summaries();
  EXPECT_EQ(sim.number("xon_count"), 0) << sim.summaries();
  EXPECT_GE(sent, 41) << "the XOFF comes with the 41st byte";
  EXPECT_NE(rows[22].rfind(hint, 0), 0u) << "no hint with the first notice\n" << tmux->screen();
  EXPECT_EQ(hintedLater, sent < 64) << sent << " bytes before the hold\n" << tmux->screen();
}

}  // namespace
}  // namespace vorlix::testsupport
