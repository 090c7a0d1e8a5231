// The send's pace on its own, with time moved by hand: line rate at the start, the estimate at
// each XOFF, the climb back, and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "serial/SendPace.h"

namespace vorlix::testing {
namespace {

using Nanos = SendPace::Nanos;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Nanos kLine = microseconds(520);  // 19200 bit/s, 10 bits a byte

// Sends `count` bytes, each at its moment, and returns the moment after the last.
Nanos sendOnTime(SendPace& pace, int count) {
  for (int i = 0; i < count; ++i) pace.byteSent(pace.nextByteAt());
  return pace.nextByteAt();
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
        // 138 bytes in 100 ms, 38 of them still in the laptop's buffer: it took 1000 bytes/s.
        PaceCase{"an XOFF paces a little below what the laptop absorbed",
                 [](SendPace& p) {
                   for (int i = 0; i < 138; ++i) p.byteSent(Nanos{0});
                   p.xoff(milliseconds(100));
                 },
                 microseconds(1003), microseconds(1007)},
        PaceCase{"an estimate above the line rate stays at the line rate",
                 [](SendPace& p) {
                   for (int i = 0; i < 1000; ++i) p.byteSent(Nanos{0});
                   p.xoff(milliseconds(100));
                 },
                 kLine, kLine},
        PaceCase{"an XOFF right after the XON slows the pace by a quarter",
                 [](SendPace& p) {
                   p.xon(milliseconds(10));
                   for (int i = 0; i < 20; ++i) p.byteSent(milliseconds(10));
                   p.xoff(milliseconds(11));
                 },
                 kLine * 5 / 4, kLine * 5 / 4},
        PaceCase{"a laptop that absorbs nothing slows it to a 32nd of the line rate",
                 [](SendPace& p) {
                   for (int i = 0; i < 40; ++i) p.xoff(milliseconds(i));
                 },
                 kLine * 32, kLine * 32},
        PaceCase{"only the bytes since the last XON count",
                 [](SendPace& p) {
                   for (int i = 0; i < 500; ++i) p.byteSent(Nanos{0});
                   p.xon(milliseconds(1000));
                   for (int i = 0; i < 88; ++i) p.byteSent(milliseconds(1000));
                   p.xoff(milliseconds(1100));  // 50 absorbed in 100 ms
                 },
                 microseconds(2005), microseconds(2015)},
        PaceCase{"without an XOFF the pace climbs back, about 1% in 500 bytes",
                 [](SendPace& p) {
                   for (int i = 0; i < 138; ++i) p.byteSent(Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 500);
                 },
                 microseconds(990), microseconds(997)},
        PaceCase{"the climb never passes the line rate",
                 [](SendPace& p) {
                   for (int i = 0; i < 138; ++i) p.byteSent(Nanos{0});
                   p.xoff(milliseconds(100));
                   p.xon(milliseconds(150));
                   sendOnTime(p, 200'000);
                 },
                 kLine, kLine}));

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
  for (int i = 0; i < 138; ++i) pace.byteSent(Nanos{0});
  pace.xoff(milliseconds(100));
  pace.byteSent(milliseconds(100));
  const Nanos after = pace.nextByteAt();
  ASSERT_GT(after, milliseconds(100));
  pace.xon(milliseconds(100) + microseconds(10));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(100) + microseconds(10));
}

}  // namespace
}  // namespace vorlix::testing
