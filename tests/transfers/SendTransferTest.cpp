#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ControlBytes.h"
#include "core/FailureOf.h"
#include "core/LineErrors.h"
#include "transfers/SendTransfer.h"
#include "transfers/TransferFixture.h"
#include "transfers/TransferScreen.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;
using testsupport::CaughtFailure;
using testsupport::failureOf;
using testsupport::TransferWorld;

// Since 13 is odd, no value repeats within 256 bytes, so a lost or swapped byte shows in the
// contents used here.
std::string bytes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 13 + 5) & 0xFF);
  return s;
}

// The file goes out in chunks of 24 bytes with a counter update after each. For 49 bytes the
// updates find 24, 48 and 49 bytes sent, and the differences give 24, 24 and 1.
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
      // Six blanks mean the counter is not drawn yet; an unchanged one is a flush for some other
      // part of the screen.
      if (counter != lastCounter && counter != std::string(6, ' ')) {
        sentAtUpdate.push_back(w.driver.sent(1).size());
        lastCounter = counter;
      }
    };
    sendTransfer(ctx);
    std::vector<std::size_t> chunks;
    std::size_t previous = 0;
    for (std::size_t at : sentAtUpdate) {
      // The 0 shown before the first byte is no chunk, so an empty file gives an empty list.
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

// Keys other than Y and N are passed over in either case, and a yes adds the byte 0x1A after the
// file.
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
    // Nothing is left queued, so the ignored keys were used up along with the answer.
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
    // With both names read, only "g" and "n" are left: this is the wait for the start key, with
    // the full screen drawn.
    if (w.keyboard.queued() == 2) {
      for (int r = 1; r <= 22; ++r) atStart.push_back(w.display.rowText(r));
    }
  };
  auto ctx = w.context();
  sendTransfer(ctx);
  // Also proves that the hook met that state exactly once; a second time would give 44 rows.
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
  bool xoffSent = false;
  w.driver.onSend([&](int, std::uint8_t) {
    if (w.driver.sent(1).size() == 24 && !xoffSent) {
      xoffSent = true;
      w.driver.receive(1, "\x13");
      w.clock.at(w.clock.now() + 50ms, [&] {
        log.push_back("xon at " + std::to_string(w.driver.sent(1).size()));
        w.driver.receive(1, "ab\x11");
      });
    }
  });
  auto ctx = w.context();
  sendTransfer(ctx);
  EXPECT_EQ(w.driver.sent(1), content);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "xon at 24");  // the second chunk waited for XON
  EXPECT_EQ(w.channels.size(), 0u);
}

// After the end-of-file answer the laptop's last XOFF and XON are taken off the line before
// it closes; each case is what the laptop (or the user) does then, counted from the moment the
// byte 26 went, and when the send is over.
TEST(SendTransfer, TheLaptopsLateXoffAndXonAreWaitedOutBeforeTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::pair<LinkClock::Nanos, std::string>> laptop;  // "key": a key is typed
    LinkClock::Nanos endsAfter;
  };
  const std::string xoff(1, kXoff), xon(1, kXon);
  for (const Case& c : {
           Case{"a quiet line ends it after one quiet moment", {}, 150ms},
           Case{"a late XOFF is held until its XON, then a quiet moment",
                {{100ms, xoff}, {1000ms, "z" + xon}},
                1150ms},
           Case{"an XOFF never released ends it after 3 s", {{100ms, xoff}}, 3000ms},
           Case{"a key ends it at once and is used up", {{100ms, xoff}, {500ms, "key"}}, 500ms},
       }) {
    TransferWorld w;
    w.fs.addFile("/work/OUT.DO", bytes(30));
    w.keyboard.type("out.do\rgy");
    LinkClock::Nanos lastByteAt{};
    w.driver.onSend([&](int, std::uint8_t byte) {
      if (byte != kEndOfFile) return;
      lastByteAt = w.clock.now();
      for (const auto& [after, step] : c.laptop) {
        w.clock.at(lastByteAt + after, [&w, step = step] {
          if (step == "key") {
            w.keyboard.type("q");
          } else {
            w.driver.receive(1, step);
          }
        });
      }
    });
    auto ctx = w.context();
    sendTransfer(ctx);
    EXPECT_EQ(w.driver.sent(1), bytes(30) + "\x1a") << c.name;
    // A key is looked for every 20 ms.
    EXPECT_GE(w.clock.now() - lastByteAt, c.endsAfter) << c.name;
    EXPECT_LE(w.clock.now() - lastByteAt, c.endsAfter + 20ms) << c.name;
    EXPECT_EQ(w.keyboard.queued(), 0u) << c.name;
    EXPECT_EQ(w.channels.size(), 0u) << c.name;
  }
}

// Each step of a chunk says where it failed: the take of the laptop's bytes before each write
// (also within a chunk), the wait for XON (with its reads), the write; the end-of-file byte
// and the wait after the end have their own.
TEST(SendTransfer, EachStepFailsAtItsOwnLocation) {
  struct Case {
    const char* name;
    std::size_t after;  // bytes of the file sent when the fault comes
    std::function<void(TransferWorld&)> fault;
    CaughtFailure failure;
  };
  const auto lineError = [](TransferWorld& w) { w.driver.receive(1, 'x', lineErrors::kFraming); };
  const auto holdThenGone = [](TransferWorld& w) {
    w.driver.receive(1, std::string(1, kXoff));
    w.driver.endReception(1);
  };
  const auto writeFails = [](TransferWorld& w) { w.driver.failSendWith(1, 57); };
  const auto lineErrorLater = [](TransferWorld& w) {
    w.clock.at(w.clock.now() + 50ms, [&w] { w.driver.receive(1, 'x', lineErrors::kFraming); });
  };
  for (const Case& c : {
           Case{"a line error before a chunk", 24, lineError, {57, CallSite::SendDrainRead}},
           Case{"a line error within a chunk", 10, lineError, {57, CallSite::SendDrainRead}},
           Case{"the device gone during a hold before a chunk",
                24,
                holdThenGone,
                {57, CallSite::SendXonWaitRead}},
           Case{"the device gone during a hold within a chunk",
                10,
                holdThenGone,
                {57, CallSite::SendXonWaitRead}},
           Case{"a write fails", 30, writeFails, {57, CallSite::SendWriteChunk}},
           Case{"the end-of-file byte cannot be written",
                50,
                writeFails,
                {57, CallSite::SendWriteEof}},
           Case{"a line error after the end", 50, lineErrorLater, {57, CallSite::SendSettleRead}},
       }) {
    TransferWorld w;
    w.fs.addFile("/work/OUT.DO", bytes(50));
    w.keyboard.type("out.do\rgy");
    bool done = false;
    w.driver.onSend([&](int, std::uint8_t) {
      if (done || w.driver.sent(1).size() != c.after) return;
      done = true;
      c.fault(w);
    });
    auto ctx = w.context();
    EXPECT_EQ(failureOf([&] { sendTransfer(ctx); }), c.failure) << c.name;
  }
}

// A hold of 2 s or more shows on row 24 until its XON; one that began within the first 64
// bytes and has lasted 5 s adds row 23, the laptop that may not have been listening. The
// end-of-file byte waits for the XON like every other byte. The XON comes when the notice the
// case waits for has appeared.
TEST(SendTransfer, ALongHoldIsShownUntilItsXonAndTheEndOfFileByteWaitsForIt) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t xoffAfter;  // bytes of the file
    int xonAtRow;           // the XON comes once this row shows its notice
    bool notListening;      // whether row 23 ever says the laptop may not have been listening
  };
  const std::string hold = "The laptop holds the line (XOFF). Ctrl-\\ ends the send.";
  const std::string early =
      "It may not have been listening (COM: opened late): start its load again.";
  for (const Case& c :
       {Case{"an early hold that lasts, before the end-of-file byte", 30, 30, 23, true},
        Case{"an early hold that ends within a few seconds", 30, 30, 24, false},
        Case{"a hold within the file, after 64 bytes", 120, 100, 24, false}}) {
    TransferWorld w;
    const std::string content = bytes(c.length);
    w.fs.addFile("/work/OUT.DO", content);
    w.keyboard.type("out.do\rgy");
    w.driver.onSend([&](int, std::uint8_t) {
      if (w.driver.sent(1).size() == c.xoffAfter) w.driver.receive(1, std::string(1, kXoff));
    });
    std::string sentWhenShown;
    std::string row24WhenShown;
    bool row23Shown = false;
    w.display.onFlush = [&] {
      row23Shown = row23Shown || w.display.rowText(23).substr(0, early.size()) == early;
      const std::string& notice = c.xonAtRow == 23 ? early : hold;
      if (!sentWhenShown.empty() ||
          w.display.rowText(c.xonAtRow).substr(0, notice.size()) != notice) {
        return;
      }
      sentWhenShown = w.driver.sent(1);
      row24WhenShown = w.display.rowText(24);
      w.driver.receive(1, std::string(1, kXon));
    };
    auto ctx = w.context();
    sendTransfer(ctx);
    EXPECT_EQ(sentWhenShown, content.substr(0, c.xoffAfter)) << c.name;
    EXPECT_EQ(row24WhenShown.substr(0, hold.size()), hold) << c.name;
    EXPECT_EQ(row23Shown, c.notListening) << c.name;
    EXPECT_EQ(w.driver.sent(1), content + "\x1a") << c.name;
    EXPECT_EQ(w.display.rowText(24), std::string(80, ' ')) << c.name;
    EXPECT_EQ(w.display.rowText(23), std::string(80, ' ')) << c.name;
  }
}

// The file is replaced by one of 30 bytes when 48 have gone out. The next read finds nothing at
// that position and the send ends normally; the counter shows the new length, 30, although 48 were
// sent.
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

}  // namespace
}  // namespace vorlix
