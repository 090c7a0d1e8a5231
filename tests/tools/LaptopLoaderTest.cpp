#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "laptop-sim/LaptopLoader.h"
#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

const std::string kXoffText(1, static_cast<char>(kXoff));
const std::string kXonText(1, static_cast<char>(kXon));

// A program too slow to take anything within the tests' few seconds of model time.
LoaderSettings stalled(bool raw = false) {
  return {raw, false, std::chrono::hours(1)};
}

void feedAt(LaptopLoader& loader, const std::string& bytes, Nanos at) {
  for (char c : bytes) loader.feed(static_cast<std::uint8_t>(c), at);
}

// A program held from the first byte on for longer than any test runs, taking a byte a
// millisecond afterwards: every byte that arrives stays queued.
LoaderSettings heldFromTheFirstByte() {
  LoaderSettings s;
  s.takeTime = milliseconds(1);
  s.holds = HoldPlan({{1, std::chrono::hours(1)}}, std::nullopt);
  return s;
}

struct FillCase {
  std::size_t arrivals;
  std::size_t queued;
  std::size_t xoffs;
  std::size_t lost;
  const char* what;
};

void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.arrivals << " bytes: " << c.what;
}

class LoaderFill : public testing::TestWithParam<FillCase> {};

TEST_P(LoaderFill, ThresholdsAreTheFirmwares) {
  const FillCase& c = GetParam();
  LaptopLoader loader(heldFromTheFirstByte());
  std::size_t xoffAt = 0;
  for (std::size_t k = 1; k <= c.arrivals; ++k) {
    loader.feed('a', milliseconds(k));
    if (loader.takeSignals() == kXoffText) {
      EXPECT_EQ(xoffAt, 0u) << "a second XOFF at byte " << k;
      xoffAt = k;
      EXPECT_EQ(loader.queued(), 41u) << "the queue at the XOFF";
    }
  }
  EXPECT_EQ(loader.queued(), c.queued);
  EXPECT_EQ(loader.counts().xoffSent, c.xoffs);
  EXPECT_EQ(xoffAt, c.xoffs ? 41u : 0u) << "the 41st byte draws the XOFF";
  EXPECT_EQ(loader.counts().lost, c.lost);
  EXPECT_EQ(loader.counts().received, c.arrivals);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, LoaderFill,
    testing::Values(FillCase{40, 40, 0, 0, "40 queued, no XOFF yet"},
                    FillCase{41, 41, 1, 0, "the 41st draws the XOFF and is stored"},
                    FillCase{63, 63, 1, 0, "22 after it"},
                    FillCase{64, 64, 1, 0, "23 fit after it"},
                    FillCase{65, 64, 1, 1, "the 65th meets 64 queued and is dropped"},
                    FillCase{200, 64, 1, 136, "one XOFF however many are dropped"}));

struct XonCase {
  std::size_t fill;
  bool xon;
};

void PrintTo(const XonCase& c, std::ostream* os) {
  *os << c.fill << " queued" << (c.xon ? ", XON" : ", no XON");
}

class LoaderXon : public testing::TestWithParam<XonCase> {};

// The XON goes with the take that leaves 2 queued (3 were queued before it), never with one
// that leaves 3, and only after an XOFF.
TEST_P(LoaderXon, GoesWithTheTakeThatLeavesTwoQueued) {
  const XonCase& c = GetParam();
  LaptopLoader loader(heldFromTheFirstByte());
  for (std::size_t k = 1; k <= c.fill; ++k) loader.feed('a', milliseconds(k));
  loader.takeSignals();
  const std::size_t queued = loader.queued();
  std::size_t takes = 0;
  std::vector<std::size_t> leftAtXon;
  while (const auto next = loader.nextTake()) {
    loader.drainUntil(*next);  // one take a millisecond: exactly one
    ++takes;
    ASSERT_EQ(loader.queued(), queued - takes);
    if (loader.takeSignals() == kXonText) leftAtXon.push_back(loader.queued());
  }
  EXPECT_EQ(takes, queued);
  EXPECT_EQ(leftAtXon, c.xon ? std::vector<std::size_t>{2} : std::vector<std::size_t>{});
  EXPECT_EQ(loader.counts().xonSent, c.xon ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Fills, LoaderXon,
                         testing::Values(XonCase{3, false}, XonCase{40, false}, XonCase{41, true},
                                         XonCase{50, true}, XonCase{64, true}, XonCase{90, true}));

// A PC sending at the line rate, one byte a millisecond, that stops `lag` bytes after it sees
// the laptop's XOFF and goes on at its XON. `atXoff` runs right after each XOFF.
void sendLikeAPc(LaptopLoader& loader, const std::string& bytes, std::size_t lag,
                 const std::function<void(const LaptopLoader&)>& atXoff = {}) {
  Nanos at{0};
  bool held = false;
  std::size_t lagLeft = 0;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!held || lagLeft > 0) {
      loader.feed(static_cast<std::uint8_t>(bytes[sent++]), at);
      if (held) --lagLeft;
      at += milliseconds(1);
    } else if (const auto next = loader.nextTake()) {
      at = std::max(at, *next);
      loader.drainUntil(at);
    } else {
      break;  // held for good: the laptop will never take again
    }
    for (char signal : loader.takeSignals()) {
      if (signal == static_cast<char>(kXoff)) {
        if (atXoff) atXoff(loader);
        held = true;
        lagLeft = lag;
      } else {
        held = false;
      }
    }
  }
  loader.finish();
}

std::string lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(41, static_cast<char>('a' + i % 26)) + '\r';
  return text;
}

struct InvariantCase {
  const char* what;
  LoaderSettings settings;
  std::size_t lag;
};

void PrintTo(const InvariantCase& c, std::ostream* os) {
  *os << c.what;
}

class LoaderAtXoff : public testing::TestWithParam<InvariantCase> {};

TEST_P(LoaderAtXoff, TheQueueHoldsExactly41AtEveryXoff) {
  LaptopLoader loader(GetParam().settings);
  sendLikeAPc(loader, lines(60), GetParam().lag,
              [](const LaptopLoader& l) { EXPECT_EQ(l.queued(), 41u); });
  EXPECT_GE(loader.counts().xoffSent, 2u) << "the case must pause the PC more than once";
}

LoaderSettings takingEvery(Nanos take, Nanos linePause = {}) {
  LoaderSettings s;
  s.takeTime = take;
  s.linePause = linePause;
  return s;
}

LoaderSettings with(LoaderSettings s, HoldPlan holds, std::size_t opensAfter = 0) {
  s.holds = std::move(holds);
  s.opensAfter = opensAfter;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Drains, LoaderAtXoff,
    testing::Values(
        InvariantCase{"2 ms a byte", takingEvery(milliseconds(2)), 0},
        InvariantCase{"2 ms a byte, the PC 20 late", takingEvery(milliseconds(2)), 20},
        InvariantCase{"2 ms a byte, the PC 60 late: losses", takingEvery(milliseconds(2)), 60},
        InvariantCase{"BASIC-like lines",
                      takingEvery(std::chrono::microseconds(300), milliseconds(45)), 3},
        InvariantCase{"fast, with periodic holds",
                      with(takingEvery(std::chrono::microseconds(500)),
                           HoldPlan({}, PeriodicHold{500, milliseconds(100)})),
                      5},
        InvariantCase{"fast, opened after 30 bytes, held twice",
                      with(takingEvery(std::chrono::microseconds(500)),
                           HoldPlan({{100, milliseconds(80)}, {1000, milliseconds(80)}}, {}), 30),
                      0}));

// The PC minds XOFF at once and sends slower than the program takes, so only the holds pause
// it: each fills the queue to the XOFF, and the XON after it lets the PC go on.
TEST(LaptopLoader, EveryHoldFillsTheQueueToOneXoffWithEveryDrain) {
  const std::string text = lines(25);  // 1050 bytes
  struct Drain {
    const char* what;
    LoaderSettings settings;
  };
  const Drain drains[] = {
      {"a steady 0.5 ms a byte", takingEvery(std::chrono::microseconds(500))},
      {"BASIC-like: 0.3 ms a byte, 15 ms a line",
       takingEvery(std::chrono::microseconds(300), milliseconds(15))},
      {"TEXT-like: 0.7 ms a byte", takingEvery(std::chrono::microseconds(714))}};
  for (const Drain& drain : drains) {
    SCOPED_TRACE(drain.what);
    LaptopLoader loader(with(drain.settings, HoldPlan({{100, milliseconds(300)}},
                                                      PeriodicHold{400, milliseconds(200)})));
    sendLikeAPc(loader, text, 0, [](const LaptopLoader& l) { EXPECT_EQ(l.queued(), 41u); });
    const LoadCounts& counts = loader.counts();
    EXPECT_EQ(counts.holds, 3u) << "at 100, 400 and 800";
    EXPECT_EQ(counts.xoffSent, 3u);
    EXPECT_EQ(counts.xonSent, 3u);
    EXPECT_EQ(counts.lost, 0u);
    EXPECT_EQ(loader.takeLoaded(), text);
  }
}

struct LineCase {
  std::size_t length;  // bytes of the line, its CR included
  long storingUs;      // the time after its CR
};

// Each byte comes when the program is idle, so its time is all the program's own.
TEST(LaptopLoader, TheTimeToStoreALineGrowsWithItsLengthFrom10To250Bytes) {
  const LineCase cases[] = {{1, 2'000 + 10 * 100},    {9, 2'000 + 10 * 100},
                            {10, 2'000 + 10 * 100},   {42, 2'000 + 42 * 100},
                            {250, 2'000 + 250 * 100}, {251, 2'000 + 250 * 100},
                            {400, 2'000 + 250 * 100}};
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.length);
    LoaderSettings s = takingEvery(std::chrono::microseconds(50), milliseconds(2));
    s.linePausePerByte = std::chrono::microseconds(100);
    LaptopLoader loader(s);
    // Two lines of the length: the second counts from the byte after the first CR.
    for (int line = 0; line < 2; ++line) {
      for (std::size_t i = 1; i <= c.length; ++i) {
        loader.feed(i == c.length ? '\r' : 'x',
                    std::chrono::seconds(2 * line + 1) + milliseconds(static_cast<long>(i)));
      }
      loader.drainUntil(std::chrono::seconds(2 * line + 2));
      const auto taken = static_cast<long>(c.length) * (line + 1);
      EXPECT_EQ(loader.counts().busy,
                std::chrono::microseconds(50 * taken + c.storingUs * (line + 1)));
    }
  }
}

TEST(LaptopLoader, AHoldStopsTheProgramFromItsByteForItsLength) {
  LoaderSettings s = takingEvery(std::chrono::microseconds(100));
  s.holds = HoldPlan({{10, milliseconds(100)}, {20, milliseconds(10)}}, std::nullopt);
  LaptopLoader loader(s);
  for (int k = 1; k <= 9; ++k) loader.feed('a', milliseconds(k));
  loader.drainUntil(milliseconds(9));
  EXPECT_EQ(loader.queued(), 0u) << "taken as they came";
  loader.feed('b', milliseconds(10));
  EXPECT_EQ(loader.counts().holds, 1u);
  EXPECT_EQ(loader.nextTake(), milliseconds(110)) << "the 10th waits out the hold";
  EXPECT_EQ(loader.lastHoldEnd(), milliseconds(110));
  // A shorter hold inside the first (the 20th byte at 20 ms, for 10 ms) ends inside it too.
  for (int k = 11; k <= 20; ++k) loader.feed('c', milliseconds(k));
  EXPECT_EQ(loader.counts().holds, 2u);
  EXPECT_EQ(loader.nextTake(), milliseconds(110));
  EXPECT_EQ(loader.lastHoldEnd(), milliseconds(110));
  loader.drainUntil(milliseconds(109));
  EXPECT_EQ(loader.queued(), 11u);
  loader.drainUntil(milliseconds(111));
  EXPECT_EQ(loader.queued(), 0u);
  EXPECT_EQ(loader.counts().busy, std::chrono::microseconds(100) * 20)
      << "a hold is not the program's time for its bytes";

  // After the hold: 11 bytes from 150 ms to 250 ms, 140 ms after its end.
  for (int k = 0; k <= 10; ++k) loader.feed('d', milliseconds(150 + 10 * k));
  EXPECT_EQ(loader.counts().arrivedAfterHold, 11u);
  EXPECT_EQ(loader.counts().afterHoldSpan, milliseconds(140));
}

TEST(LaptopLoader, ANewHoldStartsTheCountAfterItsEnd) {
  LoaderSettings s = takingEvery(std::chrono::microseconds(100));
  s.holds = HoldPlan({}, PeriodicHold{5, milliseconds(10)});
  LaptopLoader loader(s);
  for (int k = 1; k <= 7; ++k) loader.feed('a', milliseconds(k));  // the 5th holds to 15 ms
  EXPECT_EQ(loader.counts().arrivedAfterHold, 0u) << "the 6th and 7th came during the hold";
  loader.feed('b', milliseconds(20));
  loader.feed('b', milliseconds(21));
  EXPECT_EQ(loader.counts().arrivedAfterHold, 2u);
  EXPECT_EQ(loader.counts().afterHoldSpan, milliseconds(6));
  loader.feed('c', milliseconds(22));  // the 10th: a hold to 32 ms
  EXPECT_EQ(loader.lastHoldEnd(), milliseconds(32));
  EXPECT_EQ(loader.counts().arrivedAfterHold, 0u);
  loader.feed('d', milliseconds(40));
  EXPECT_EQ(loader.counts().arrivedAfterHold, 1u);
  EXPECT_EQ(loader.counts().afterHoldSpan, milliseconds(8));
  EXPECT_EQ(loader.counts().holds, 2u);
}

struct OpenCase {
  const char* what;
  std::size_t opensAfter;
  std::string bytes;
  std::size_t xoffs;
  std::size_t xons;
  std::size_t beforeOpen;
  std::string loaded;
  bool opened;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.what;
}

class LoaderOpen : public testing::TestWithParam<OpenCase> {};

// The PC sends without minding XOFF, a byte a millisecond, and the program (fast once open)
// has all the time it wants afterwards.
TEST_P(LoaderOpen, TheOpenEmptiesTheQueueAndKeepsTheXoffMark) {
  const OpenCase& c = GetParam();
  LoaderSettings s = takingEvery(std::chrono::microseconds(100));
  s.opensAfter = c.opensAfter;
  LaptopLoader loader(s);
  for (std::size_t k = 1; k <= c.bytes.size(); ++k) {
    loader.feed(static_cast<std::uint8_t>(c.bytes[k - 1]), milliseconds(k));
    if (k < c.opensAfter) {
      EXPECT_EQ(loader.nextTake(), std::nullopt) << "nothing is taken before the open";
    }
    if (k == c.opensAfter) {
      EXPECT_EQ(loader.queued(), 0u) << "emptied at the open";
    }
  }
  loader.drainUntil(std::chrono::hours(1));
  loader.finish();
  const std::string signals = loader.takeSignals();
  EXPECT_EQ(loader.counts().xoffSent, c.xoffs) << signals.size();
  EXPECT_EQ(loader.counts().xonSent, c.xons);
  EXPECT_EQ(loader.counts().beforeOpen, c.beforeOpen);
  EXPECT_EQ(loader.counts().lost, 0u) << "what was dropped before the open is counted there";
  EXPECT_EQ(loader.takeLoaded(), c.loaded);
  EXPECT_EQ(loader.opened(), c.opened);
}

const std::string kJunk(200, 'j');

INSTANTIATE_TEST_SUITE_P(
    Opens, LoaderOpen,
    testing::Values(
        OpenCase{"30 early: no XOFF, the rest loads", 30, kJunk.substr(0, 30) + "hello\x1a", 0, 0,
                 30, "hello", true},
        OpenCase{"40 early: still no XOFF", 40, kJunk.substr(0, 40) + "hello", 0, 0, 40, "hello",
                 true},
        OpenCase{"41 early: the XOFF, and no XON ever", 41, kJunk.substr(0, 41), 1, 0, 41, "",
                 true},
        OpenCase{"100 early, 36 of them dropped: one XOFF, no XON", 100, kJunk.substr(0, 100), 1, 0,
                 100, "", true},
        OpenCase{"the 60th never comes: never open", 60, kJunk.substr(0, 50), 1, 0, 50, "", false},
        OpenCase{"50 early, then the PC late: the first take after the open sends the XON", 50,
                 kJunk.substr(0, 50) + "abcde", 1, 1, 50, "abcde", true}));

// Told to open: nothing is taken until then however many come, and the open is the same as a
// counted one (the queue emptied, the XOFF mark kept).
TEST(LaptopLoader, AProgramToldToOpenTakesNothingBeforeAndKeepsTheXoffMarkAtTheOpen) {
  LoaderSettings s = takingEvery(std::chrono::microseconds(100));
  s.opensWhenTold = true;
  LaptopLoader loader(s);
  for (std::size_t k = 1; k <= 100; ++k) loader.feed('j', milliseconds(k));
  loader.drainUntil(milliseconds(500));
  EXPECT_FALSE(loader.opened());
  EXPECT_EQ(loader.nextTake(), std::nullopt);
  EXPECT_EQ(loader.queued(), LaptopLoader::kBufferSize);
  loader.openNow(milliseconds(600));
  EXPECT_TRUE(loader.opened());
  EXPECT_EQ(loader.queued(), 0u);
  loader.drainUntil(std::chrono::hours(1));
  EXPECT_EQ(loader.takeSignals(), kXoffText) << "the empty queue after the open owes no XON";
  // What comes after the open loads, its first take sends the XON, and a second open empties
  // nothing ('b' is still queued behind the take of 'a').
  const Nanos afterOpen = milliseconds(700);
  loader.feed('a', afterOpen);
  loader.feed('b', afterOpen + std::chrono::microseconds(50));
  loader.openNow(afterOpen + std::chrono::microseconds(50));
  EXPECT_EQ(loader.queued(), 1u);
  loader.feed(kEndOfFile, milliseconds(702));
  loader.finish();
  EXPECT_EQ(loader.takeLoaded(), "ab");
  EXPECT_TRUE(loader.ended());
  EXPECT_EQ(loader.takeSignals(), kXonText);
  EXPECT_EQ(loader.counts().beforeOpen, 100u);
  EXPECT_EQ(loader.counts().xoffSent, 1u);
  EXPECT_EQ(loader.counts().xonSent, 1u);
  EXPECT_EQ(loader.counts().lost, 0u);
}

TEST(LaptopLoader, FullBufferSendsOneXoffAtFortyQueuedAndLosesFromSixtyFour) {
  LaptopLoader loader(stalled());
  // The first byte is taken at once by the idle program; the rest queue behind it.
  loader.feed('a', Nanos{0});
  for (int i = 0; i < 40; ++i) loader.feed('b', milliseconds(1));
  EXPECT_EQ(loader.queued(), 40u);
  EXPECT_EQ(loader.takeSignals(), "") << "39 queued when the 40th arrived: no XOFF yet";
  loader.feed('c', milliseconds(1));
  EXPECT_EQ(loader.takeSignals(), kXoffText);
  for (int i = 0; i < 30; ++i) loader.feed('d', milliseconds(2));
  EXPECT_EQ(loader.queued(), LaptopLoader::kBufferSize);
  EXPECT_EQ(loader.counts().lost, 41u + 30u - 64u);
  EXPECT_EQ(loader.takeSignals(), "") << "XOFF goes only once";
  EXPECT_EQ(loader.counts().xoffSent, 1u);
  EXPECT_EQ(loader.counts().received, 72u);
}

TEST(LaptopLoader, ABasicLoadStopsAfterEachCrToStoreTheLine) {
  LaptopLoader loader({false, false, milliseconds(1), milliseconds(10)});
  feedAt(loader, "ab\rcd", Nanos{0});  // taken at 0, 1 and 2 ms, then 13 and 14 ms
  loader.drainUntil(milliseconds(12));
  EXPECT_EQ(loader.takeLoaded(), "ab\r");
  EXPECT_EQ(loader.nextTake(), milliseconds(13));
  loader.drainUntil(milliseconds(14));
  EXPECT_EQ(loader.takeLoaded(), "cd");
  EXPECT_EQ(loader.counts().taken, 5u);
  EXPECT_EQ(loader.counts().busy, milliseconds(15));
}

TEST(LaptopLoader, CountsTheMostBytesThatArriveAfterOneXoff) {
  LaptopLoader loader({false, false, milliseconds(10)});
  feedAt(loader, std::string(41, 'a'), Nanos{0});  // 1 taken, 40 queued: no XOFF yet
  EXPECT_EQ(loader.counts().xoffSent, 0u);
  feedAt(loader, std::string(8, 'b'), Nanos{0});  // the XOFF with the first, 7 after it
  EXPECT_EQ(loader.counts().xoffSent, 1u);
  EXPECT_EQ(loader.counts().mostAfterXoff, 7u);
  loader.drainUntil(milliseconds(470));  // down to 2: the XON
  EXPECT_EQ(loader.takeSignals(), kXoffText + kXonText);
  // The next fill's XOFF has fewer behind it: the most stays.
  feedAt(loader, std::string(40, 'c'), milliseconds(470));
  feedAt(loader, std::string(3, 'd'), milliseconds(470));
  EXPECT_EQ(loader.counts().xoffSent, 2u);
  EXPECT_EQ(loader.counts().mostAfterXoff, 7u);
}

TEST(LaptopLoader, XonWhenTheQueueFallsBelowThreeOnlyAfterAnXoff) {
  const Nanos take = milliseconds(10);
  LaptopLoader loader({false, false, take});
  feedAt(loader, std::string(50, 'x'), Nanos{0});  // one taken at 0, 49 queued, XOFF
  ASSERT_EQ(loader.takeSignals(), kXoffText);
  // Take k happens at k * 10 ms; after take 46 three are left, after take 47 two.
  loader.drainUntil(take * 46);
  EXPECT_EQ(loader.queued(), 3u);
  EXPECT_EQ(loader.takeSignals(), "");
  loader.drainUntil(take * 47);
  EXPECT_EQ(loader.queued(), 2u);
  EXPECT_EQ(loader.takeSignals(), kXonText);
  loader.drainUntil(take * 60);
  EXPECT_EQ(loader.takeSignals(), "") << "one XON per XOFF";

  // A queue that rises and falls below 40 never owes either.
  feedAt(loader, std::string(30, 'y'), take * 100);
  loader.drainUntil(take * 200);
  EXPECT_EQ(loader.queued(), 0u);
  EXPECT_EQ(loader.takeSignals(), "");
  EXPECT_EQ(loader.counts().xonSent, 1u);
  EXPECT_EQ(loader.takeLoaded(), std::string(50, 'x') + std::string(30, 'y'));
}

TEST(LaptopLoader, EveryFillAfterAnXonGetsItsOwnXoff) {
  const Nanos take = milliseconds(10);
  LaptopLoader loader({false, false, take});
  for (int cycle = 0; cycle < 3; ++cycle) {
    const Nanos start = take * (1000 * cycle);
    feedAt(loader, std::string(45, 'z'), start);
    loader.drainUntil(start + take * 100);
  }
  EXPECT_EQ(loader.takeSignals(),
            kXoffText + kXonText + kXoffText + kXonText + kXoffText + kXonText);
}

// Bytes arriving every millisecond, one taken every two: before byte k arrives, bytes
// 0..k/2 are taken, so k - k/2 - 1 are queued. The 81st byte after the first finds 40 queued,
// the 129th finds 64.
TEST(LaptopLoader, SlowProgramOverflowsAtTheExactByte) {
  LaptopLoader loader({false, false, milliseconds(2)});
  for (int k = 0; k <= 128; ++k) {
    loader.feed('a', milliseconds(k));
    EXPECT_EQ(loader.takeSignals().empty(), k != 81) << "byte " << k;
  }
  EXPECT_EQ(loader.counts().lost, 0u);
  loader.feed('a', milliseconds(129));
  EXPECT_EQ(loader.counts().lost, 1u);
}

TEST(LaptopLoader, ProgramAsFastAsTheLineNeverQueues) {
  LaptopLoader loader({false, false, milliseconds(1)});
  for (int k = 0; k < 2000; ++k) {
    loader.feed('q', milliseconds(k));
    ASSERT_LE(loader.queued(), 1u);
  }
  EXPECT_EQ(loader.counts().xoffSent, 0u);
  EXPECT_EQ(loader.counts().lost, 0u);
}

TEST(LaptopLoader, LoadEndsWhenTheProgramTakesTheEndOfFileByte) {
  LaptopLoader loader({false, false, milliseconds(1)});
  feedAt(loader,
         "AB\x1a"
         "CD",
         Nanos{0});
  EXPECT_FALSE(loader.ended()) << "the 26 is still queued";
  loader.drainUntil(milliseconds(1));
  EXPECT_FALSE(loader.ended());
  loader.drainUntil(milliseconds(2));
  EXPECT_TRUE(loader.ended());
  EXPECT_EQ(loader.takeLoaded(), "AB");
  EXPECT_EQ(loader.nextTake(), std::nullopt);
  loader.feed('E', milliseconds(3));
  EXPECT_EQ(loader.counts().received, 5u) << "nothing counts after the end";
  EXPECT_EQ(loader.counts().loaded, 2u);
  EXPECT_EQ(loader.lastActivity(), milliseconds(2));
}

TEST(LaptopLoader, FlowBytesStayOutOfTheBufferByDefault) {
  LaptopLoader loader(stalled());
  feedAt(loader,
         "A\x11"
         "B\x13"
         "C",
         Nanos{0});
  EXPECT_EQ(loader.counts().flowIgnored, 2u);
  EXPECT_EQ(loader.queued(), 2u);  // A was taken, B and C wait
  // They do not fill it either.
  feedAt(loader, std::string(200, '\x11') + std::string(200, '\x13'), Nanos{1});
  EXPECT_EQ(loader.counts().xoffSent, 0u);
  loader.finish();
  EXPECT_EQ(loader.takeLoaded(), "ABC");
}

TEST(LaptopLoader, RawModeKeepsEveryByteAndNeverEndsByItself) {
  LaptopLoader loader(stalled(true));
  const std::string bytes = std::string("A\x11\x13\x1a", 4) + std::string(1, '\0') + "B";
  feedAt(loader, bytes, Nanos{0});
  loader.finish();
  EXPECT_FALSE(loader.ended());
  EXPECT_EQ(loader.takeLoaded(), bytes);
  EXPECT_EQ(loader.counts().flowIgnored, 0u);
  EXPECT_EQ(loader.counts().loaded, bytes.size());
}

TEST(LaptopLoader, FinishTakesTheQueueAtTheProgramsPaceAndMeetsTheEnd) {
  LaptopLoader loader({false, false, milliseconds(5)});
  feedAt(loader,
         "abc\x1a"
         "def",
         Nanos{0});
  loader.finish();
  EXPECT_TRUE(loader.ended());
  EXPECT_EQ(loader.takeLoaded(), "abc");
  EXPECT_EQ(loader.lastActivity(), milliseconds(15));
}

TEST(LaptopLoader, TextLoadChangesWhatIsStored) {
  LaptopLoader loader({false, true, Nanos{0}});
  feedAt(loader, std::string("a\rb\r\nc\x7f", 7) + std::string(1, '\0') + "\x1a", Nanos{0});
  loader.drainUntil(Nanos{0});
  EXPECT_TRUE(loader.ended());
  EXPECT_EQ(loader.takeLoaded(), "a\r\nb\r\nc");
  EXPECT_EQ(loader.counts().loaded, 7u);
}

}  // namespace
}  // namespace vorlix::laptopsim
