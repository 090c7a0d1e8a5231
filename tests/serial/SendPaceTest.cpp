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
// A laptop that took a byte a millisecond: two windows of 300 bytes, each from an XON 40 ms
// after the XOFF before it. From the first XOFF to the second it took 300 bytes in 340 ms.
void twoWindowsAtAThousand(SendPace& pace) {
  sendEvenly(pace, 300, Nanos{0}, milliseconds(1));
  pace.xoff(milliseconds(300));
  pace.xon(milliseconds(340));
  sendEvenly(pace, 300, milliseconds(340), milliseconds(1));
  pace.xoff(milliseconds(640));
  pace.xon(milliseconds(680));
}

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

TEST(SendPace, CruisesAtWhatTheLaptopTookFromOneXoffToTheNextPausesIncluded) {
  SendPace pace(kLine, Nanos{0});
  RecordingTrace trace;
  pace.traceTo(&trace);
  twoWindowsAtAThousand(pace);
  EXPECT_NEAR(pace.cruiseRate(), 300 / 0.34, 1.0);
  ASSERT_TRUE(pace.absorbedRate().has_value());
  EXPECT_NEAR(*pace.absorbedRate(), 300 / 0.34, 1.0);
  ASSERT_FALSE(trace.changes.empty());
  EXPECT_EQ(trace.changes.back(), "600 882 pauses cost: what the laptop took");
}

TEST(SendPace, AHoldOfAnyLengthChangesNothing) {
  SendPace pace(kLine, Nanos{0});
  twoWindowsAtAThousand(pace);
  const double before = pace.cruiseRate();
  sendEvenly(pace, 100, milliseconds(680), milliseconds(1));
  // The laptop's program busy elsewhere for 5 s: a pause far longer than its buffer takes to
  // empty.
  pace.xoff(milliseconds(780));
  pace.xon(milliseconds(5780));
  EXPECT_DOUBLE_EQ(pace.cruiseRate(), before);
  // The window the hold fell in measures nothing: the next XOFF only opens a new one.
  sendEvenly(pace, 300, milliseconds(5780), milliseconds(1));
  pace.xoff(milliseconds(6080));
  EXPECT_DOUBLE_EQ(pace.cruiseRate(), before);
}

TEST(SendPace, BelowTheLaptopsRateATrialWithoutXoffIsKeptWithinAFewHundredBytes) {
  SendPace pace(kLine, Nanos{0});
  twoWindowsAtAThousand(pace);
  const double cruise = pace.cruiseRate();
  // No XOFF comes: within a buffer's worth of bytes a trial goes an eighth above, and within
  // a few hundred more it is the cruise.
  sendOnTime(pace, 64);
  EXPECT_TRUE(pace.trying());
  EXPECT_NEAR(1e9 / static_cast<double>(pace.byteTime().count()), cruise * 9 / 8, 1.0);
  sendOnTime(pace, 400);
  EXPECT_GT(pace.cruiseRate(), cruise * 1.1);
}

TEST(SendPace, ATrialThatMeetsAnXoffEndsThereAndTheNextGoesHalfAsFar) {
  SendPace pace(kLine, Nanos{0});
  twoWindowsAtAThousand(pace);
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
