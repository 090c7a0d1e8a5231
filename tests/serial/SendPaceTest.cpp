// The send's pace on its own, with time moved by hand: line rate at the start, the measure
// between two XOFFs, holds left out of it, the climb back, and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "serial/SendPace.h"

namespace vorlix::testing {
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

INSTANTIATE_TEST_SUITE_P(
    Table, SendPaceScenario,
    ::testing::Values(
        PaceCase{"a new send goes at the line rate", [](SendPace&) {}, kLine, kLine},
        // 141 bytes in 100 ms, 41 of them in the laptop's buffer at its XOFF: 1000 bytes/s.
        PaceCase{"the first XOFF paces a little below what the laptop absorbed",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                 },
                 microseconds(1003), microseconds(1007)},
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
        // Between two XOFFs the buffer held 41 both times: 1000 bytes in 1 s, pause included.
        PaceCase{"between two XOFFs every byte sent was absorbed, the pause included",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   cycle(p, milliseconds(100), milliseconds(50), 2000, milliseconds(2000));
                 },
                 microseconds(1005), microseconds(1006)},
        PaceCase{"a pause far longer than draining the buffer is a hold and is left out",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   // Held 5 s, then 1039 bytes in 1 s: 1000 bytes/s once the rise is counted.
                   cycle(p, milliseconds(100), milliseconds(5000), 1039, milliseconds(6000));
                 },
                 microseconds(1000), microseconds(1010)},
        PaceCase{"a hold right after the start, before any measure, is left out as well",
                 [](SendPace& p) {
                   sendAt(p, 40, Nanos{0});
                   p.xoff(milliseconds(21));
                   // Held 2 s, then 539 bytes in 0.5 s.
                   cycle(p, milliseconds(21), milliseconds(2000), 539, milliseconds(2500));
                 },
                 microseconds(995), microseconds(1010)},
        PaceCase{"a slow laptop's pause, as long as its drain needs, is no hold",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(1000));  // 100 bytes/s
                   // 62 bytes take 620 ms to drain; 100 bytes in 1 s all told.
                   cycle(p, milliseconds(1000), milliseconds(600), 100, milliseconds(1000));
                 },
                 microseconds(10'000), microseconds(10'100)},
        PaceCase{"a laptop that absorbs nothing slows it to a 32nd of the line rate at most",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   for (int i = 1; i < 40; ++i) {
                     cycle(p, milliseconds(100 * i), milliseconds(90), 1, milliseconds(100));
                   }
                 },
                 kLine * 32, kLine * 32},
        PaceCase{"without an XOFF the pace climbs back, about 1% in 500 bytes",
                 [](SendPace& p) {
                   sendAt(p, 141, Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 500);
                 },
                 microseconds(990), microseconds(997)},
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
}  // namespace vorlix::testing
