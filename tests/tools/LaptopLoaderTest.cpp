#include <gtest/gtest.h>

#include <string>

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
