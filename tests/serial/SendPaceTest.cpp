// The send's pace on its own, with time moved by hand: line rate at the start, the measure
// between two XOFFs, holds left out of it, the climb back, and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "serial/SendPace.h"

namespace vorlix::testsupport {
namespace {

using Nanos = SendPace::Nanos;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Nanos kLine = microseconds(520);  // 19200 bit/s, 10 bits a byte

void sendAt(SendPace& pace, int count, Nanos at) {
  for (int i = 0; i < count; ++i) pace.byteSent(at);
}
// Sends `count` bytes, each at its moment, and returns the moment after the last.
Nanos sendOnTime(SendPace& pace, int count) {
  for (int i = 0; i < count; ++i) pace.byteSent(pace.nextByteAt());
  return pace.nextByteAt();
}
// One cycle of a laptop that absorbs `rate` bytes a second behind a pause of `pause`: the XOFF
// at `xoffAt` ends a window of `bytes` bytes that began at the XOFF before it.
Nanos cycle(SendPace& pace, Nanos xoffAt, Nanos pause, int bytes, Nanos span) {
  pace.xon(xoffAt + pause);
  sendAt(pace, bytes, xoffAt + pause);
  pace.xoff(xoffAt + span);
  return xoffAt + span;
}

struct PaceCase {
  std::string name;
  std::function<void(SendPace&)> play;
  Nanos lowest;  // the time between bytes afterwards lies within these bounds
  Nanos highest;
};
void PrintTo(const PaceCase& c, std::ostream* os) {
  *os << c.name;
}

class SendPaceScenario : public ::testing::TestWithParam<PaceCase> {};

TEST_P(SendPaceScenario, EndsWithinItsBounds) {
  SendPace pace(kLine, Nanos{0});
  GetParam().play(pace);
  EXPECT_GE(pace.byteTime(), GetParam().lowest);
  EXPECT_LE(pace.byteTime(), GetParam().highest);
}

// Spreads `count` bytes evenly from `from`, one every `gap`.
void sendEvenly(SendPace& pace, int count, Nanos from, Nanos gap) {
  for (int i = 0; i < count; ++i) pace.byteSent(from + gap * i);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendPaceScenario,
    ::testing::Values(
        PaceCase{"a new send goes at the line rate", [](SendPace&) {}, kLine, kLine},
        // 141 bytes in 100 ms from an empty buffer to its 41 at the XOFF: about 1000 bytes/s
        // taken, read a little high (1090) since a bursty drain's buffer tops its swing there.
        PaceCase{"the first XOFF paces a little below what the laptop took",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                 },
                 microseconds(918), microseconds(926)},
        PaceCase{"a far end that holds the line at once measures nothing: the line rate stays",
                 [](SendPace& p) {
                   sendAt(p, 40, Nanos{0});
                   p.xoff(milliseconds(21));
                 },
                 kLine, kLine},
        PaceCase{"an estimate above the line rate stays at the line rate",
                 [](SendPace& p) {
                   sendAt(p, 1000, Nanos{0});
                   p.xoff(milliseconds(100));
                 },
                 kLine, kLine},
        // After the XON 500 bytes at 500 bytes/s went straight through; the next 500 came at
        // 1250 bytes/s and filled the buffer: the laptop takes about 1175, not the 700 of the
        // whole stretch (the two measures together: 1160).
        PaceCase{"the stretch that filled the buffer sets the measure, not a slower start",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendEvenly(p, 500, milliseconds(150), microseconds(2000));
                   sendEvenly(p, 500, milliseconds(1150), microseconds(800));
                   p.xoff(milliseconds(1550));
                 },
                 microseconds(860), microseconds(872)},
        PaceCase{"a hold of any length between XOFF and XON is left out",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   // Held 5 s, then 1000 bytes evenly in 1 s up to the next XOFF: about 970
                   // taken (the XOFF before the hold measured the hold's start, and is dropped).
                   p.xon(milliseconds(5100));
                   sendEvenly(p, 1000, milliseconds(5100), milliseconds(1));
                   p.xoff(milliseconds(6100));
                 },
                 microseconds(1030), microseconds(1042)},
        // A free far end that holds the line after 200 bytes: its XOFF measured the pace, and
        // the 2 s it held shows it was no overrun.
        PaceCase{"the measure at an XOFF that began a hold is dropped at its XON",
                 [](SendPace& p) {
                   sendOnTime(p, 200);
                   p.xoff(milliseconds(104));
                   p.xon(milliseconds(2104));
                 },
                 kLine, kLine},
        PaceCase{"a laptop that takes 11 bytes a second slows it to a 32nd of the line rate only",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(10'000));
                 },
                 kLine * 32, kLine * 32},
        PaceCase{"without an XOFF the pace climbs back, about 1% in 500 bytes",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 500);
                 },
                 microseconds(910), microseconds(916)},
        PaceCase{"the climb doubles with every KB without an XOFF",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 3072);  // 2%, 4% and 8% faster: about 14%
                 },
                 microseconds(795), microseconds(815)},
        PaceCase{"the climb never passes the line rate",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 200'000);
                 },
                 kLine, kLine}));

TEST(SendPace, OneShortWindowDoesNotSetTheEstimateAlone) {
  SendPace pace(kLine, Nanos{0});
  sendAt(pace, 141, Nanos{0});
  pace.xoff(milliseconds(100));  // 1000 bytes/s
  Nanos at = cycle(pace, milliseconds(100), milliseconds(50), 2000, milliseconds(2000));
  // A short window at a quarter of the rate, with a pause too short to be a hold.
  cycle(pace, at, milliseconds(60), 50, milliseconds(200));
  ASSERT_TRUE(pace.absorbedRate().has_value());
  EXPECT_GT(*pace.absorbedRate(), 900.0);
}

TEST(SendPace, TwoBytesGoAtOnceAndFourOnceTheFarEndHasKeptUpWithTheLineForALongWhile) {
  SendPace pace(kLine, Nanos{0});
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
  sendOnTime(pace, 4095);
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
  sendOnTime(pace, 1);
  EXPECT_EQ(pace.bytesAtOnce(), 4u);
  // An XOFF brings it back to two, and so does a pace below the line rate (the far end took
  // about half the line rate here).
  pace.xoff(milliseconds(4000));
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
  pace.xon(milliseconds(4050));
  sendOnTime(pace, 2000);
  EXPECT_GT(pace.byteTime(), kLine);
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
}

TEST(SendPace, BytesKeepTheirMomentsThroughLateWakeUpsAndStartAfreshAfterAPause) {
  SendPace pace(kLine, milliseconds(5));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5));
  pace.byteSent(milliseconds(5));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5) + kLine);
  // Woken 100 us late: the next moment still follows the last one, not the late wake-up.
  pace.byteSent(milliseconds(5) + kLine + microseconds(100));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5) + kLine * 2);
  // A byte sent long after its moment (the program was busy) starts the count again.
  pace.byteSent(milliseconds(50));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(50) + kLine);
}

TEST(SendPace, AnXonLetsTheNextByteGoAtOnce) {
  SendPace pace(kLine, Nanos{0});
  sendAt(pace, 141, Nanos{0});
  pace.xoff(milliseconds(100));
  pace.byteSent(milliseconds(100));
  const Nanos after = pace.nextByteAt();
  ASSERT_GT(after, milliseconds(100));
  pace.xon(milliseconds(100) + microseconds(10));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(100) + microseconds(10));
}

}  // namespace
}  // namespace vorlix::testsupport
