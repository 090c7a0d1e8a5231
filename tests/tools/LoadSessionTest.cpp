#include <gtest/gtest.h>

#include <string>

#include "laptop-sim/LineBytes.h"
#include "laptop-sim/LoadSession.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

// At 1 ms a byte, byte n of a read at time 0, counted from 0, arrives at n ms, so times and byte
// counts compare directly.
constexpr Nanos kByte = milliseconds(1);

LoadSettings settings(Nanos takeTime, bool raw = false, std::optional<Nanos> quiet = {}) {
  LoadSettings s;
  s.loader = {raw, false, takeTime};
  s.byteTime = kByte;
  s.quiet = quiet;
  return s;
}

// The digits run in a cycle, numbered(12) being 012345678901, so a single lost byte shows in a
// comparison. None of them is an end-of-file or flow control byte.
std::string numbered(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
  return bytes;
}

TEST(LoadSession, BurstReadAtOnceArrivesAtTheLineRate) {
  LoadSession session(settings(kByte));
  session.lineRead(numbered(200), Nanos{0});
  session.advance(Nanos{0});
  EXPECT_EQ(session.loader().counts().received, 1u);
  EXPECT_EQ(session.nextEvent(), kByte);
  session.advance(kByte * 99);
  EXPECT_EQ(session.loader().counts().received, 100u);
  // A later read queues behind what is still on the line.
  session.lineRead("AB", kByte * 150);
  // The first 200 bytes hold the line until 199 ms, so A arrives at 200 and B at 201 although both
  // were read at 150.
  session.advance(kByte * 201);
  EXPECT_EQ(session.loader().counts().received, 202u);
  EXPECT_EQ(session.loader().counts().lost, 0u);
  EXPECT_EQ(session.loader().counts().xoffSent, 0u);
  EXPECT_EQ(session.takeLoaded(), numbered(200) + "AB");
}

TEST(LoadSession, TheLaptopsSignalsReachThePcLateEvenAfterTheLoadHasEnded) {
  LoadSettings s = settings(kByte * 2);
  s.latency = milliseconds(8);
  LoadSession session(s);
  session.lineRead(numbered(100) + std::string(1, static_cast<char>(kEndOfFile)), Nanos{0});
  // The loop below stops at 81 ms: the 82nd byte arrives, 41 have been taken and 41 wait, which
  // asks for XOFF.
  Nanos at{0};
  while (session.loader().counts().xoffSent == 0) session.advance(at += kByte);
  EXPECT_EQ(session.takeSignals(at), "");
  EXPECT_EQ(session.nextSignalDue(), at + milliseconds(8));
  EXPECT_EQ(session.takeSignals(at + milliseconds(8)), std::string(1, static_cast<char>(kXoff)));
  while (!session.over()) session.advance(at += kByte);
  EXPECT_EQ(session.end(), LoadEnd::EndOfFile);
  // The XON went with two bytes still queued, 4 ms before the end: it is still on its way.
  const std::optional<Nanos> due = session.nextSignalDue();
  // The end-of-file byte is the 101st, taken at 200 ms. The XON went at 196 and is due 8 ms later,
  // at 204.
  ASSERT_TRUE(due.has_value());
  EXPECT_GT(*due, at);
  EXPECT_EQ(session.nextEvent(), due);
  EXPECT_EQ(session.takeSignals(*due - Nanos{1}), "");
  EXPECT_EQ(session.takeSignals(*due), std::string(1, static_cast<char>(kXon)));
  EXPECT_EQ(session.nextSignalDue(), std::nullopt);
}

// dueMs counts from time 0, while the ticks count from the load's start, so the 5 ms of the start
// must be added. An empty timerMs sets no timer.
struct TimerCase {
  long latencyMs;
  std::optional<long> timerMs;
  long dueMs;
};

// The load starts at 5 ms and its XOFF goes at 46 ms, 41 ms into the load.
TEST(LoadSession, TheLatencyTimerLetsSignalsThroughAtItsTicksFromTheLoadsStart) {
  // The due time is 41 plus the latency, rounded up to a multiple of the timer, plus 5. Latency 8
  // with timer 16 gives 49, then 64, then 69; latency 7 gives 48, a tick already, so 53.
  const TimerCase cases[] = {{0, std::nullopt, 46},
                             {8, std::nullopt, 54},
                             {0, 16, 53} /* the tick at 48 ms in */,
                             {8, 16, 69} /* 49 ms in, to the tick at 64 */,
                             {7, 16, 53} /* on the tick at 48 */,
                             {0, 1, 46},
                             {0, 100, 105}};
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "latency " << c.latencyMs << " ms, timer " << c.timerMs.value_or(0) << " ms");
    LoadSettings s = settings(std::chrono::hours(1));
    s.start = milliseconds(5);
    s.latency = milliseconds(c.latencyMs);
    if (c.timerMs) s.latencyTimer = milliseconds(*c.timerMs);
    LoadSession session(s);
    session.lineRead(numbered(42), milliseconds(5));  // the first taken at once, 41 queued
    session.advance(milliseconds(46));
    ASSERT_EQ(session.loader().counts().xoffSent, 1u);
    EXPECT_EQ(session.nextSignalDue(), milliseconds(c.dueMs));
    EXPECT_EQ(session.takeSignals(milliseconds(c.dueMs) - Nanos{1}), "");
    EXPECT_EQ(session.takeSignals(milliseconds(c.dueMs)), std::string(1, static_cast<char>(kXoff)));
  }
}

TEST(LoadSession, XonBehindATimerKeepsItsOrderAndTick) {
  LoadSettings s = settings(kByte * 2);
  s.latencyTimer = milliseconds(16);
  LoadSession session(s);
  session.lineRead(numbered(100), Nanos{0});  // the XOFF at the 82nd
  std::string got;
  // Steps of 250 microseconds divide 16 ms evenly, so the polling lands on every tick; an uneven
  // step would collect signals late and fail the check below. The XOFF of 81 ms comes out at 96,
  // the XON of 194 ms at 208.
  for (Nanos at{0}; at < milliseconds(400); at += std::chrono::microseconds(250)) {
    session.advance(at);
    const std::string now = session.takeSignals(at);
    if (!now.empty()) {
      EXPECT_EQ(at % milliseconds(16), Nanos{0}) << "a signal between ticks at " << at.count();
    }
    got += now;
  }
  EXPECT_EQ(got, std::string({static_cast<char>(kXoff), static_cast<char>(kXon)}));
}

TEST(LoadSession, SlowProgramLosesBytesOfABurstAndSaysXoffOnce) {
  LoadSession session(settings(kByte * 2));
  const std::string burst = numbered(400);
  session.lineRead(burst, Nanos{0});
  session.advance(kByte * 100);
  EXPECT_EQ(session.takeSignals(), std::string(1, static_cast<char>(kXoff)));
  session.advance(kByte * 2000);
  const LoadCounts& counts = session.loader().counts();
  EXPECT_EQ(counts.received, 400u);
  // When the 129th byte arrives at 128 ms, 65 are taken and 64 wait. Two bytes then arrive for
  // each one taken, so about half of the other 271 are lost.
  EXPECT_GT(counts.lost, 100u);
  EXPECT_EQ(counts.xoffSent, 1u);
  EXPECT_EQ(counts.loaded + counts.lost, 400u);
  EXPECT_EQ(session.takeSignals(), std::string(1, static_cast<char>(kXon)));
  // What was kept is the burst with gaps, in order, starting with its first 129 bytes.
  const std::string loaded = session.takeLoaded();
  EXPECT_EQ(loaded.substr(0, 129), burst.substr(0, 129));
  EXPECT_FALSE(session.over());
}

TEST(LoadSession, EndOfFileEndsTheLoadAndDropsTheRestOfTheLine) {
  LoadSession session(settings(kByte));
  session.lineRead(
      "data\x1a"
      "more",
      Nanos{0});
  // The end-of-file byte is the fifth, at 4 ms, so the load is still open at 3. It counts as
  // received but is not stored, and the m after it is not counted.
  session.advance(kByte * 3);
  EXPECT_FALSE(session.over());
  session.advance(kByte * 5);
  EXPECT_EQ(session.end(), LoadEnd::EndOfFile);
  EXPECT_EQ(session.nextEvent(), std::nullopt);
  session.lineRead("late", kByte * 6);
  session.advance(kByte * 20);
  EXPECT_EQ(session.takeLoaded(), "data");
  EXPECT_EQ(session.loader().counts().received, 5u);
}

TEST(LoadSession, QuietLineEndsARawLoadAfterItsLastByte) {
  LoadSession session(settings(kByte, true, milliseconds(50)));
  session.advance(milliseconds(500));
  EXPECT_FALSE(session.over()) << "no byte yet: waiting is not quiet";
  const std::string bytes = std::string("x\x1a\x13y", 4);
  session.lineRead(bytes, milliseconds(500));
  ASSERT_EQ(session.nextEvent(), milliseconds(500));
  // The four bytes arrive from 500 to 503 ms and the quiet time runs from the last, giving 553.
  // Measured from the read it would end at 550, before this check.
  session.advance(milliseconds(552));
  EXPECT_FALSE(session.over());
  EXPECT_EQ(session.nextEvent(), milliseconds(553));
  session.advance(milliseconds(553));
  EXPECT_EQ(session.end(), LoadEnd::Quiet);
  EXPECT_EQ(session.takeLoaded(), bytes);
}

// Runs the session from event to event until it is over; the moment it ended, and when the
// last XON reached the PC (none: no XON).
struct QuietRun {
  Nanos endedAt{};
  std::optional<Nanos> xonAt;
};
QuietRun runToTheEnd(LoadSession& session) {
  QuietRun run;
  while (!session.over()) {
    const std::optional<Nanos> next = session.nextEvent();
    if (!next) break;
    session.advance(*next);
    if (session.takeSignals(*next).find(static_cast<char>(kXon)) != std::string::npos) {
      run.xonAt = *next;
    }
    run.endedAt = *next;
  }
  return run;
}

// A hold longer than the quiet time, and a standing XOFF, keep the PC waiting: that is no
// quiet line. It counts from the hold's end, or from the XON.
TEST(LoadSession, AHoldOrAStandingXoffIsNotQuiet) {
  const milliseconds quiet(50);
  LoadSettings held = settings(kByte, true, quiet);
  held.loader.holds = HoldPlan({Hold{4, milliseconds(200)}}, std::nullopt);
  LoadSession holding(held);
  holding.lineRead("abcd", Nanos{0});  // the 4th arrives at 3 ms, the hold ends at 203 ms
  EXPECT_EQ(runToTheEnd(holding).endedAt, milliseconds(203) + quiet);
  EXPECT_EQ(holding.end(), LoadEnd::Quiet);
  EXPECT_EQ(holding.takeLoaded(), "abcd");

  // 60 bytes at once to a program that takes one every 10 ms: the XOFF comes with the 40th
  // queued and stands until the queue has run down, long after the last arrival (59 ms).
  LoadSession slow(settings(milliseconds(10), true, quiet));
  slow.lineRead(numbered(60), Nanos{0});
  const QuietRun run = runToTheEnd(slow);
  ASSERT_TRUE(run.xonAt.has_value());
  EXPECT_GT(*run.xonAt, milliseconds(59) + quiet);
  EXPECT_EQ(run.endedAt, *run.xonAt + quiet);
  EXPECT_EQ(slow.end(), LoadEnd::Quiet);
  EXPECT_EQ(slow.takeLoaded(), numbered(60));
}

TEST(LoadSession, WithoutAQuietTimeAMissingEndOfFileKeepsTheLoadWaiting) {
  LoadSession session(settings(kByte));
  session.lineRead("no end", Nanos{0});
  session.advance(std::chrono::hours(2));
  EXPECT_FALSE(session.over());
  EXPECT_EQ(session.nextEvent(), std::nullopt);
}

TEST(LoadSession, StopCountsWhatHasArrivedAndTakesTheQueue) {
  LoadSession session(settings(kByte * 10, true));
  session.lineRead(numbered(30), Nanos{0});
  // Ten bytes have arrived by 9 ms, but the program has had time for one. The stop takes the nine
  // waiting and drops the 20 still on the line.
  session.stop(kByte * 9);
  EXPECT_EQ(session.end(), LoadEnd::Stopped);
  EXPECT_EQ(session.loader().counts().received, 10u);
  EXPECT_EQ(session.takeLoaded(), numbered(10));
  EXPECT_EQ(session.takeSignals(), "");
}

TEST(LoadSession, FinishOnceArrivedWaitsForTheWholeLineThenEnds) {
  LoadSession session(settings(kByte, true));
  session.lineRead(numbered(30), Nanos{0});
  session.advance(kByte * 9);
  session.finishOnceArrived();
  session.advance(kByte * 9);
  EXPECT_FALSE(session.over()) << "20 bytes are still on the line";
  session.lineRead("late", kByte * 20);  // read before the line ran empty: still counted
  session.advance(kByte * 32);
  EXPECT_FALSE(session.over());
  // The first 30 bytes end at 29 ms, so the four of "late" arrive from 30 to 33.
  EXPECT_EQ(session.nextEvent(), kByte * 33);
  session.advance(kByte * 33);
  EXPECT_EQ(session.end(), LoadEnd::Finished);
  EXPECT_EQ(session.loader().counts().received, 34u);
  EXPECT_EQ(session.loader().counts().lost, 0u);
  EXPECT_EQ(session.takeLoaded(), numbered(30) + "late");
}

TEST(LoadSession, FinishOnAnEmptyLineEndsAtOnceAndAQueuedEndOfFileStillCounts) {
  LoadSession empty(settings(kByte, true));
  empty.finishOnceArrived();
  empty.advance(Nanos{0});
  EXPECT_EQ(empty.end(), LoadEnd::Finished);
  EXPECT_EQ(empty.takeLoaded(), "");

  LoadSession queued(settings(std::chrono::hours(1)));
  queued.lineRead("ab\x1a", Nanos{0});
  queued.finishOnceArrived();
  // At an hour a byte the program would reach the 0x1a after two hours. With the line empty the
  // queue is taken at once, and the end-of-file found there takes precedence over Finished.
  queued.advance(kByte * 3);
  EXPECT_EQ(queued.end(), LoadEnd::EndOfFile);
  EXPECT_EQ(queued.takeLoaded(), "ab");
}

TEST(LoadSession, SignalsOwedAtTheEndAreStillGivenButTheFinalTakesOweNone) {
  LoadSession session(settings(std::chrono::hours(1)));
  session.lineRead(numbered(45), Nanos{0});
  session.stop(kByte * 50);  // the 42nd byte asked for XOFF; taking the queue would ask XON
  EXPECT_EQ(session.takeSignals(), std::string(1, static_cast<char>(kXoff)));
  EXPECT_EQ(session.takeLoaded(), numbered(45));
}

TEST(LoadSession, StopStillMeetsAQueuedEndOfFile) {
  LoadSession session(settings(std::chrono::hours(1)));
  session.lineRead("ab\x1a", Nanos{0});
  // Only the a has been taken so far. The stop works through the queued b and 0x1a, so the load
  // ends as EndOfFile, not as Stopped.
  session.stop(kByte * 5);
  EXPECT_EQ(session.end(), LoadEnd::EndOfFile);
  EXPECT_EQ(session.takeLoaded(), "ab");
}

// Batches every 25 ms from 10 ms on; the program takes a byte a millisecond, the line brings
// one every half.
TEST(LoadSession, AnEmulatedLaptopTakesBytesAtItsNextBatchAndSignalsWhenTheBatchRuns) {
  LoadSettings s = settings(kByte);
  s.byteTime = std::chrono::microseconds(500);
  s.batches = CpuBatches(milliseconds(25), milliseconds(10));
  LoadSession session(s);
  session.lineRead(numbered(63), Nanos{0});  // arriving from 0 to 31 ms
  session.advance(milliseconds(9));
  EXPECT_EQ(session.loader().counts().received, 0u) << "no batch yet";
  EXPECT_EQ(session.nextEvent(), milliseconds(10));
  session.advance(milliseconds(10));
  EXPECT_EQ(session.loader().counts().received, 21u) << "those of 0 to 10 ms";
  EXPECT_EQ(session.loader().counts().taken, 21u) << "the batch runs until 35 ms";
  EXPECT_EQ(session.nextEvent(), milliseconds(35));
  // The other 42 come at once; the first is taken at once and the 42nd meets 40 queued.
  session.advance(milliseconds(35));
  EXPECT_EQ(session.loader().counts().received, 63u);
  EXPECT_EQ(session.loader().counts().xoffSent, 1u);
  EXPECT_EQ(session.takeSignals(milliseconds(35)), std::string(1, static_cast<char>(kXoff)));
  EXPECT_EQ(session.loader().queued(), 17u) << "25 taken by the batch's end";
  EXPECT_EQ(session.nextEvent(), milliseconds(60));
  // The XON is owed at 74 ms of the laptop's time, in the batch that runs at 60 ms.
  session.advance(milliseconds(59));
  EXPECT_EQ(session.takeSignals(milliseconds(59)), "");
  session.advance(milliseconds(60));
  EXPECT_EQ(session.loader().counts().xonSent, 1u);
  EXPECT_EQ(session.takeSignals(milliseconds(60)), std::string(1, static_cast<char>(kXon)));
  EXPECT_EQ(session.loader().queued(), 0u);
  EXPECT_EQ(session.loader().counts().lost, 0u);
}

TEST(LoadSession, ALateXonHoldsUpTheSignalsBehindIt) {
  LoadSettings s = settings(kByte * 2);
  s.xonDelay = milliseconds(100);
  LoadSession session(s);
  // A PC that minds nothing: 100 bytes, and 100 more once the queue has run down.
  session.lineRead(numbered(100), Nanos{0});
  Nanos at{0};
  const Nanos longest = std::chrono::seconds(2);
  while (session.loader().counts().xonSent == 0 && at < longest) session.advance(at += kByte);
  const Nanos xonOwed = at;
  EXPECT_EQ(session.takeSignals(at), std::string(1, static_cast<char>(kXoff)));
  EXPECT_EQ(session.nextSignalDue(), xonOwed + milliseconds(100));
  session.lineRead(numbered(100), at);
  while (session.loader().counts().xoffSent < 2 && at < longest) session.advance(at += kByte);
  ASSERT_LT(at, xonOwed + milliseconds(100)) << "the second XOFF is owed before the XON leaves";
  EXPECT_EQ(session.takeSignals(xonOwed + milliseconds(100) - Nanos{1}), "");
  EXPECT_EQ(session.takeSignals(xonOwed + milliseconds(100)),
            std::string({static_cast<char>(kXon), static_cast<char>(kXoff)}));
}

}  // namespace
}  // namespace vorlix::laptopsim
