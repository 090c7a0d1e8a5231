// The send's pace on its own, with time moved by hand: the start pace, the delivery from one
// XOFF to the next, a hold that changes nothing, trials above the cruise, the bounds, the
// moments of the bytes, and the trace of every change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/SendPace.h"
#include "serial/SendTrace.h"

namespace vorlix::testsupport {
namespace {

using Nanos = SendPace::Nanos;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Nanos kLine = microseconds(520);  // 19200 bit/s, 10 bits a byte
// 22 bytes in an adapter's 16 ms: with the partner of the byte that drew the XOFF, the laptop's
// 23 of slack.
constexpr Nanos kStart = Nanos(16'000'000 / 22);

class RecordingTrace : public SendTrace {
 public:
  void xoff(Nanos, std::int64_t) override {}
  void xon(Nanos, std::int64_t) override {}
  void pace(Nanos, std::int64_t sent, double rate, std::string_view reason) override {
    changes.push_back(std::to_string(sent) + " " + std::to_string(static_cast<int>(rate)) + " " +
                      std::string(reason));
  }
  std::vector<std::string> changes;
};

// Sends `count` bytes, each at its moment, and returns the moment after the last.
Nanos sendOnTime(SendPace& pace, int count) {
  for (int i = 0; i < count; ++i) pace.byteSent(pace.nextByteAt());
  return pace.nextByteAt();
}
// Spreads `count` bytes evenly from `from`, one every `gap`.
void sendEvenly(SendPace& pace, int count, Nanos from, Nanos gap) {
  for (int i = 0; i < count; ++i) pace.byteSent(from + gap * i);
}
// A laptop that took a byte a millisecond: its first XOFF after 150 bytes (too few to tell
// what it took), then a window of 300 bytes from an XON 40 ms after that XOFF. From the first
// XOFF to the second it took 300 bytes in 340 ms, 16 ms of them (the adapter's latency) the
// XON's way back.
void aWindowAtAThousand(SendPace& pace) {
  sendEvenly(pace, 150, Nanos{0}, milliseconds(1));
  pace.xoff(milliseconds(150));
  pace.xon(milliseconds(190));
  sendEvenly(pace, 300, milliseconds(190), milliseconds(1));
  pace.xoff(milliseconds(490));
  pace.xon(milliseconds(530));
}
constexpr double kTookInTheWindow = 300 / 0.324;

TEST(SendPace, StartsAtOnceAtTheSlackOfAnAdapters16MsTwoBytesAtATime) {
  SendPace pace(kLine, milliseconds(5));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5));
  EXPECT_NEAR(static_cast<double>(pace.byteTime().count()), static_cast<double>(kStart.count()),
              2.0);
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
  EXPECT_FALSE(pace.absorbedRate().has_value());
}

TEST(SendPace, AtTheSlowerSpeedTheStartIsTheLineRate) {
  const Nanos line9600 = microseconds(1040);
  SendPace pace(line9600, Nanos{0});
  EXPECT_EQ(pace.byteTime(), line9600);
}

TEST(SendPace, CruisesAtWhatTheLaptopTookFromOneXoffToTheNextLessTheXonsWayBack) {
  SendPace pace(kLine, Nanos{0});
  RecordingTrace trace;
  pace.traceTo(&trace);
  aWindowAtAThousand(pace);
  EXPECT_NEAR(pace.cruiseRate(), kTookInTheWindow, 1.0);
  ASSERT_TRUE(pace.absorbedRate().has_value());
  EXPECT_NEAR(*pace.absorbedRate(), kTookInTheWindow, 1.0);
  ASSERT_EQ(trace.changes.size(), 1u);
  EXPECT_EQ(trace.changes.back(), "450 925 pauses cost: what the laptop took");
}

TEST(SendPace, AFirstXoffAfterALongStretchSetsTheCruiseToWhatTheLaptopTook) {
  SendPace pace(kLine, Nanos{0});
  RecordingTrace trace;
  pace.traceTo(&trace);
  // 300 bytes in 300 ms: of those sent until 16 ms before the XOFF came, it holds 41.
  sendEvenly(pace, 300, Nanos{0}, milliseconds(1));
  pace.xoff(milliseconds(300));
  const double onItsWay = 0.016 * 1e9 / static_cast<double>(kStart.count());
  EXPECT_NEAR(pace.cruiseRate(), (300 - 41 - onItsWay) / 0.284, 1.0);
  ASSERT_EQ(trace.changes.size(), 1u);
  EXPECT_EQ(trace.changes.back(), "300 834 first XOFF: what the laptop took");
}

TEST(SendPace, AHoldOfAnyLengthChangesNothing) {
  SendPace pace(kLine, Nanos{0});
  aWindowAtAThousand(pace);
  const double before = pace.cruiseRate();
  sendEvenly(pace, 100, milliseconds(530), milliseconds(1));
  // The laptop's program busy elsewhere for 5 s: a pause far longer than its buffer takes to
  // empty.
  pace.xoff(milliseconds(630));
  pace.xon(milliseconds(5630));
  EXPECT_DOUBLE_EQ(pace.cruiseRate(), before);
  // The window the hold fell in measures nothing: the next XOFF only opens a new one.
  sendEvenly(pace, 300, milliseconds(5630), milliseconds(1));
  pace.xoff(milliseconds(5930));
  EXPECT_DOUBLE_EQ(pace.cruiseRate(), before);
}

TEST(SendPace, BelowTheLaptopsRateATrialWithoutXoffIsKeptWithinAFewHundredBytes) {
  SendPace pace(kLine, Nanos{0});
  aWindowAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  // No XOFF comes: within a buffer's worth of bytes a trial goes an eighth above, and once the
  // laptop has taken a third of its excess (41 bytes over two thirds of an eighth, and the
  // bytes an XOFF would still have let go: 575) it is the cruise.
  sendOnTime(pace, 64);
  EXPECT_TRUE(pace.trying());
  EXPECT_NEAR(1e9 / static_cast<double>(pace.byteTime().count()), cruise * 9 / 8, 1.0);
  sendOnTime(pace, 560);
  EXPECT_NEAR(pace.cruiseRate(), cruise, 1.0);
  sendOnTime(pace, 40);
  EXPECT_NEAR(pace.cruiseRate(), cruise * 9 / 8, 1.0);
}

TEST(SendPace, ATrialThatMeetsAnXoffEndsThereAndTheNextGoesHalfAsFar) {
  SendPace pace(kLine, Nanos{0});
  aWindowAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  const Nanos at = sendOnTime(pace, 80);
  ASSERT_TRUE(pace.trying());
  pace.xoff(at);
  EXPECT_FALSE(pace.trying());
  EXPECT_NEAR(pace.cruiseRate(), cruise, 1.0);
  pace.xon(at + milliseconds(40));
  sendOnTime(pace, 4096);
  // The next trials went a 16th above, then further once the laptop took them.
  EXPECT_GT(pace.cruiseRate(), cruise);
}

// The pace a trial goes at, in bytes a second.
double paceNow(const SendPace& pace) {
  return 1e9 / static_cast<double>(pace.byteTime().count());
}
// Sends until a trial starts, at most `limit` bytes; returns the moment after the last byte.
Nanos sendUntilTrying(SendPace& pace, int limit) {
  for (int i = 0; i < limit && !pace.trying(); ++i) pace.byteSent(pace.nextByteAt());
  return pace.nextByteAt();
}

TEST(SendPace, NoTrialGoesPastHalfwayToOneThatRecentlyMetAnXoff) {
  SendPace pace(kLine, Nanos{0});
  aWindowAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  Nanos at = sendUntilTrying(pace, 100);
  ASSERT_TRUE(pace.trying());
  const double failed = paceNow(pace);
  at = sendOnTime(pace, 80);
  pace.xoff(at);
  pace.xon(at + milliseconds(40));
  // The next trial goes a 16th above and is taken: the one after it would go an eighth above
  // that, past the trial that met the XOFF.
  sendUntilTrying(pace, 400);
  ASSERT_TRUE(pace.trying());
  EXPECT_NEAR(paceNow(pace), cruise * 17 / 16, 1.0);
  while (pace.trying()) pace.byteSent(pace.nextByteAt());
  EXPECT_NEAR(pace.cruiseRate(), cruise * 17 / 16, 1.0);
  sendUntilTrying(pace, 100);
  ASSERT_TRUE(pace.trying());
  EXPECT_NEAR(paceNow(pace), (cruise * 17 / 16 + failed) / 2, 1.0);
}

TEST(SendPace, TrialsGoOnAfterTheyMeetXoffsSoALaptopThatSpeedsUpIsFound) {
  SendPace pace(kLine, Nanos{0});
  aWindowAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  for (int i = 0; i < 4; ++i) {
    const Nanos at = sendUntilTrying(pace, 5000);
    ASSERT_TRUE(pace.trying()) << i;
    pace.xoff(at);
    pace.xon(at + milliseconds(40));
  }
  EXPECT_NEAR(pace.cruiseRate(), cruise, 1.0);
  // The laptop now takes more: a trial a 32nd above still comes, within 4 KB and the span a
  // trial that met an XOFF holds the next below it, and is kept.
  sendUntilTrying(pace, 8192);
  ASSERT_TRUE(pace.trying());
  EXPECT_NEAR(paceNow(pace), cruise * 33 / 32, 1.0);
  sendOnTime(pace, 2100);
  EXPECT_NEAR(pace.cruiseRate(), cruise * 33 / 32, 1.0);
}

TEST(SendPace, ACruiseKeptWithoutAnXoffThatFillsTheBufferByItselfGoesBack) {
  SendPace pace(kLine, Nanos{0});
  RecordingTrace trace;
  pace.traceTo(&trace);
  aWindowAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  sendUntilTrying(pace, 100);
  while (pace.trying()) pace.byteSent(pace.nextByteAt());
  ASSERT_NEAR(pace.cruiseRate(), cruise * 9 / 8, 1.0);
  // The next trial draws an XOFF after 20 bytes, where its own excess would need 369 to fill
  // the buffer: the laptop took less than the kept cruise.
  sendUntilTrying(pace, 100);
  ASSERT_TRUE(pace.trying());
  const Nanos at = sendOnTime(pace, 20);
  pace.xoff(at);
  // Back below the kept cruise: to what the laptop was shown to take since the XON (here all
  // the bytes but the 41 it holds), and no lower than the cruise before.
  EXPECT_LT(pace.cruiseRate(), cruise * 9 / 8 - 1);
  EXPECT_GE(pace.cruiseRate(), cruise);
  EXPECT_NE(trace.changes.back().find("kept above the laptop"), std::string::npos)
      << trace.changes.back();
}

TEST(SendPace, NeverGoesAboveTheStartPaceAndSendsTwoBytesAtATime) {
  SendPace pace(kLine, Nanos{0});
  // A laptop that takes all it gets, for 8 KB: a pace above the start could overrun it behind
  // a slow adapter the moment its program stops.
  sendOnTime(pace, 8192);
  EXPECT_NEAR(static_cast<double>(pace.byteTime().count()), static_cast<double>(kStart.count()),
              2.0);
  EXPECT_FALSE(pace.trying());
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
}

// A caller's ceiling lowers the start and the top alike, and one above the pace's own top
// changes nothing.
TEST(SendPace, ACeilingIsTheStartAndTheTop) {
  const struct {
    double ceiling;
    Nanos byteTime;
  } cases[] = {{860.0, Nanos(static_cast<std::int64_t>(1e9 / 860.0))}, {5000.0, kStart}};
  for (const auto& c : cases) {
    SendPace pace(kLine, Nanos{0}, c.ceiling);
    EXPECT_NEAR(static_cast<double>(pace.byteTime().count()),
                static_cast<double>(c.byteTime.count()), 2.0)
        << c.ceiling;
    sendOnTime(pace, 8192);  // a laptop that takes all it gets: trials go up to the top only
    EXPECT_NEAR(static_cast<double>(pace.byteTime().count()),
                static_cast<double>(c.byteTime.count()), 2.0)
        << c.ceiling;
  }
}

TEST(SendPace, AtTheLineRateOfTheSlowerSpeedFourGoAtOnceAfter4KB) {
  SendPace pace(microseconds(1040), Nanos{0});
  sendOnTime(pace, 4095);
  EXPECT_EQ(pace.bytesAtOnce(), 2u);
  sendOnTime(pace, 1);
  EXPECT_EQ(pace.bytesAtOnce(), 4u);
}

TEST(SendPace, ALaptopThatTakesElevenBytesASecondSlowsItToA32ndOfTheLineRateOnly) {
  SendPace pace(kLine, Nanos{0});
  sendEvenly(pace, 300, Nanos{0}, milliseconds(90));
  pace.xoff(milliseconds(27'000));
  pace.xon(milliseconds(27'040));
  sendEvenly(pace, 300, milliseconds(27'040), milliseconds(90));
  pace.xoff(milliseconds(54'040));
  EXPECT_EQ(pace.byteTime(), kLine * 32);
}

TEST(SendPace, BytesKeepTheirMomentsThroughLateWakeUpsAndStartAfreshAfterAPause) {
  SendPace pace(kLine, milliseconds(5));
  const Nanos t = pace.byteTime();
  pace.byteSent(milliseconds(5));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5) + t);
  // Woken 100 us late: the next moment still follows the last one, not the late wake-up.
  pace.byteSent(milliseconds(5) + t + microseconds(100));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(5) + t * 2);
  // A byte sent long after its moment (the program was busy) starts the count again.
  pace.byteSent(milliseconds(50));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(50) + t);
}

TEST(SendPace, AnXonLetsTheNextByteGoAtOnce) {
  SendPace pace(kLine, Nanos{0});
  sendEvenly(pace, 141, Nanos{0}, milliseconds(1));
  pace.xoff(milliseconds(141));
  pace.byteSent(milliseconds(141));
  ASSERT_GT(pace.nextByteAt(), milliseconds(141));
  pace.xon(milliseconds(141) + microseconds(10));
  EXPECT_EQ(pace.nextByteAt(), milliseconds(141) + microseconds(10));
}

}  // namespace
}  // namespace vorlix::testsupport
