#include <chrono>
#include <cstring>
#include <thread>

#include "core/ControlBytes.h"
#include "transfers/SendTransfer.h"
#include "transfers/TransferFixture.h"
#include "transfers/TransferScreen.h"

namespace vorlix {
namespace {

using testsupport::TransferWorld;

std::string bytes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 13 + 5) & 0xFF);
  return s;
}

TEST(SendTransfer, ChunkingTable) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> chunks;
    const char* counter;
  };
  for (const Case& c : {Case{0, {}, " 0 "}, Case{24, {24}, " 24 "}, Case{25, {24, 1}, " 25 "},
                        Case{48, {24, 24}, " 48 "}, Case{49, {24, 24, 1}, " 49 "}}) {
    TransferWorld w;
    std::string content = bytes(c.length);
    w.fs.addFile("/work/OUT.DO", content);
    w.keyboard.type("out.do\rgn");
    // The bytes gone out at each counter update mark the chunk boundaries.
    std::vector<std::size_t> sentAtUpdate;
    std::string lastCounter;
    w.driver.onSend([](int, std::uint8_t) {});
    auto ctx = w.context();
    w.display.onFlush = [&] {
      std::string counter = w.display.rowText(kCounterRow).substr(kCounterColumn - 1, 6);
      if (counter != lastCounter && counter != std::string(6, ' ')) {
        sentAtUpdate.push_back(w.driver.sent(1).size());
        lastCounter = counter;
      }
    };
    sendTransfer(ctx);
    std::vector<std::size_t> chunks;
    std::size_t previous = 0;
    for (std::size_t at : sentAtUpdate) {
      if (at != previous) chunks.push_back(at - previous);
      previous = at;
    }
    EXPECT_EQ(w.driver.sent(1), content) << c.length;
    EXPECT_EQ(chunks, c.chunks) << c.length;
    EXPECT_EQ(w.display.rowText(kCounterRow).substr(kCounterColumn - 1, std::strlen(c.counter)),
              c.counter);
    EXPECT_EQ(w.channels.size(), 0u);
  }
}

TEST(SendTransfer, EndOfFileQuestionTable) {
  struct Case {
    const char* answers;
    bool eof;
  };
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"N", false},
                        Case{" \rqY", true}, Case{"x n", false}}) {
    TransferWorld w;
    w.fs.addFile("/work/OUT.DO", "hello");
    w.keyboard.type("out.do\rg");
    w.keyboard.type(c.answers);
    std::string question;
    w.keyboard.beforeWait = [&] {
      if (question.empty()) question = w.display.rowText(22);
    };
    auto ctx = w.context();
    sendTransfer(ctx);
    EXPECT_EQ(w.driver.sent(1), c.eof ? std::string("hello\x1a") : std::string("hello"));
    EXPECT_EQ(w.keyboard.queued(), 0u) << c.answers;
    EXPECT_EQ(w.display.rowText(22).substr(16, 38), "Transfer done.  Do you need EOF? (Y/N)");
  }
}

TEST(SendTransfer, ScreenAndAMissingNameAsksAgain) {
  TransferWorld w;
  w.fs.addFile("/work/OUT.DO", "abc");
  w.keyboard.type("nothere\rout.do\r");
  std::vector<std::string> atStart;
  w.keyboard.type("g");
  w.keyboard.type("n");
  w.keyboard.beforeWait = [&] {
    if (w.keyboard.queued() == 2) {
      for (int r = 1; r <= 22; ++r) atStart.push_back(w.display.rowText(r));
    }
  };
  auto ctx = w.context();
  sendTransfer(ctx);
  ASSERT_EQ(atStart.size(), 22u);
  EXPECT_EQ(atStart[9].substr(14, 17), "Send file: OUT.DO");
  EXPECT_EQ(atStart[11].substr(13, 25), "Use <F2> in BASIC or TEXT");
  EXPECT_EQ(atStart[15].substr(18, 30), "Press <ENTER> on the laptop...");
  EXPECT_EQ(atStart[16].substr(19, 38), "then any key here to start transfer...");
  EXPECT_EQ(w.driver.sent(1), "abc");
}

TEST(SendTransfer, DrainDropsBytesAndXoffHoldsTheChunkUntilXon) {
  TransferWorld w;
  std::string content = bytes(60);
  w.fs.addFile("/work/OUT.DO", content);
  w.keyboard.type("out.do\rgn");
  // Bytes sent before the start key are drained and dropped.
  w.driver.receive(1, "\x11zz");
  std::vector<std::string> log;
  std::thread laptop;
  bool xoffSent = false;
  w.driver.onSend([&](int, std::uint8_t) {
    std::string sentNow = w.driver.sent(1);
    if (sentNow.size() == 24 && !xoffSent) {
      xoffSent = true;
      w.driver.receive(1, "\x13");
      laptop = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log.push_back("xon at " + std::to_string(w.driver.sent(1).size()));
        w.driver.receive(1, "ab\x11");
      });
    }
  });
  auto ctx = w.context();
  sendTransfer(ctx);
  laptop.join();
  EXPECT_EQ(w.driver.sent(1), content);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "xon at 24");  // the second chunk waited for XON
  EXPECT_EQ(w.channels.size(), 0u);
}

// After the end-of-file answer the laptop's last XOFF and XON are taken off the line before
// it closes; each case is what the laptop (or the user) does then, and the waits it takes.
TEST(SendTransfer, TheLaptopsLateXoffAndXonAreWaitedOutBeforeTheEnd) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<std::string> laptop;  // what arrives at each wait ("key": a key is typed)
    std::vector<milliseconds> waits;  // the time-outs the waits asked for
    std::size_t keysLeft;
  };
  const std::string xoff(1, kXoff), xon(1, kXon);
  for (const Case& c : {
           Case{"a quiet line ends it after one quiet moment", {}, {milliseconds(150)}, 0},
           Case{"a late XOFF is held until its XON, then a quiet moment",
                {xoff, "z" + xon},
                {milliseconds(150), milliseconds(3000), milliseconds(150)},
                0},
           Case{"an XOFF never released ends it after 3 s",
                {xoff},
                {milliseconds(150), milliseconds(3000)},
                0},
           Case{"a key ends it at once and is used up",
                {xoff, "key"},
                {milliseconds(150), milliseconds(3000)},
                0},
       }) {
    TransferWorld w;
    w.fs.addFile("/work/OUT.DO", bytes(30));
    w.keyboard.type("out.do\rgy");
    for (const std::string& step : c.laptop) {
      w.waiter.steps.push_back([&w, step] {
        if (step == "key") {
          w.keyboard.type("q");
        } else {
          w.driver.receive(1, step);
        }
      });
    }
    auto ctx = w.context();
    sendTransfer(ctx);
    EXPECT_EQ(w.driver.sent(1), bytes(30) + "\x1a") << c.name;
    EXPECT_TRUE(w.waiter.steps.empty()) << c.name;
    ASSERT_EQ(w.waiter.timedWaits.size(), c.waits.size()) << c.name;
    for (std::size_t i = 0; i < c.waits.size(); ++i) {
      // A wait while an XOFF holds asks for what is left of the 3 s.
      EXPECT_LE(w.waiter.timedWaits[i], c.waits[i]) << c.name << " wait " << i;
      EXPECT_GE(w.waiter.timedWaits[i], c.waits[i] - milliseconds(500)) << c.name << " wait " << i;
    }
    EXPECT_EQ(w.keyboard.queued(), c.keysLeft) << c.name;
    EXPECT_EQ(w.channels.size(), 0u) << c.name;
  }
}

// A hold of 2 s or more shows on rows 23 and 24 until its XON; the end-of-file byte waits for
// the XON like every other byte. The XON comes when the notice has appeared.
TEST(SendTransfer, ALongHoldIsShownUntilItsXonAndTheEndOfFileByteWaitsForIt) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t xoffAfter;  // bytes of the file
    bool notListening;      // whether row 23 says the laptop may not have been listening
  };
  const std::string hold = "The laptop holds the line (XOFF). Ctrl-\\ ends the send.";
  const std::string early =
      "It may not have been listening (COM: opened late): start its load again.";
  for (const Case& c : {Case{"a hold before the end-of-file byte, early in the send", 30, 30, true},
                        Case{"a hold within the file, after 64 bytes", 120, 100, false}}) {
    TransferWorld w;
    const std::string content = bytes(c.length);
    w.fs.addFile("/work/OUT.DO", content);
    w.keyboard.type("out.do\rgy");
    w.driver.onSend([&](int, std::uint8_t) {
      if (w.driver.sent(1).size() == c.xoffAfter) w.driver.receive(1, std::string(1, kXoff));
    });
    std::string sentWhenShown;
    std::string row23WhenShown;
    w.display.onFlush = [&] {
      if (!sentWhenShown.empty() || w.display.rowText(24).substr(0, hold.size()) != hold) return;
      sentWhenShown = w.driver.sent(1);
      row23WhenShown = w.display.rowText(23);
      w.driver.receive(1, std::string(1, kXon));
    };
    auto ctx = w.context();
    sendTransfer(ctx);
    EXPECT_EQ(sentWhenShown, content.substr(0, c.xoffAfter)) << c.name;
    EXPECT_EQ(row23WhenShown.substr(0, early.size()) == early, c.notListening) << c.name;
    EXPECT_EQ(w.driver.sent(1), content + "\x1a") << c.name;
    EXPECT_EQ(w.display.rowText(24), std::string(80, ' ')) << c.name;
    EXPECT_EQ(w.display.rowText(23), std::string(80, ' ')) << c.name;
  }
}

TEST(SendTransfer, AFileThatShrinksEndsWithWhatItStillHas) {
  TransferWorld w;
  std::string content = bytes(100);
  w.fs.addFile("/work/OUT.DO", content);
  w.keyboard.type("out.do\rgn");
  w.driver.onSend([&](int, std::uint8_t) {
    if (w.driver.sent(1).size() == 48) w.fs.addFile("/work/OUT.DO", content.substr(0, 30));
  });
  auto ctx = w.context();
  sendTransfer(ctx);
  EXPECT_EQ(w.driver.sent(1), content.substr(0, 48));
  EXPECT_EQ(w.display.rowText(kCounterRow).substr(kCounterColumn - 1, 4), " 30 ");
}

TEST(SendTransfer, DeviceGoneDuringAWriteStopsWith57) {
  TransferWorld w;
  w.fs.addFile("/work/OUT.DO", bytes(50));
  w.keyboard.type("out.do\rg");
  w.driver.failSendWith(1, 57);
  auto ctx = w.context();
  try {
    sendTransfer(ctx);
    FAIL() << "expected 57";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 57);
    EXPECT_EQ(f.location(), CallSite::SendWriteChunk);
  }
}

}  // namespace
}  // namespace vorlix
