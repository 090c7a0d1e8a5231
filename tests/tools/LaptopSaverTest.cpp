/*
 * Drives a LaptopSaver through simulated time, so no test sleeps or depends on how fast the
 * machine runs. A test hands in the clock value with each call: take() asks for what may go out at
 * that moment, and fromPc() delivers a flow-control byte from the other end. Times only move
 * forward within a test, and most tests collect output with run() and compare it with slices of a
 * known file.
 */
#include <gtest/gtest.h>

#include <string>

#include "laptop-sim/LaptopSaver.h"
#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

constexpr Nanos kByte = milliseconds(1);

// One byte per unit, so lag counts byte times as well as bytes.
SaverSettings lineRate(std::size_t lag = 0, bool eof = true) {
  return {kByte, 1, lag, eof};
}

// Takes everything the saver gives at each byte time from `from` up to `until`.
std::string run(LaptopSaver& saver, Nanos from, Nanos until) {
  std::string sent;
  // Both ends are included: 0 to 2 ms at 1 ms steps makes three visits and can yield three bytes.
  for (Nanos at = from; at <= until; at += kByte) {
    // Asks again at the same instant until nothing is given, so units owed from earlier are
    // collected too.
    for (std::string_view unit = saver.take(at); !unit.empty(); unit = saver.take(at)) {
      sent.append(unit);
    }
  }
  return sent;
}

// The letters repeat after 26, so a skipped or repeated byte shifts the text and fails the
// comparison.
std::string numbered(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  return bytes;
}

TEST(LaptopSaver, SendsOneByteEachByteTimeThenTheEndOfFileByte) {
  LaptopSaver saver("ABC", lineRate(), Nanos{0});
  EXPECT_EQ(saver.take(Nanos{0}), "A");
  EXPECT_EQ(saver.take(Nanos{0}), "");
  EXPECT_EQ(saver.nextDue(), kByte);
  EXPECT_EQ(saver.take(kByte - Nanos{1}), "");
  EXPECT_EQ(saver.take(kByte), "B");
  EXPECT_EQ(saver.take(kByte * 2), "C");
  EXPECT_FALSE(saver.done());
  EXPECT_EQ(saver.take(kByte * 3), "\x1a");
  EXPECT_TRUE(saver.done());
  EXPECT_EQ(saver.nextDue(), std::nullopt);
  // The end-of-file byte counts as sent: three from the file plus one.
  EXPECT_EQ(saver.sent(), 4u);
  EXPECT_EQ(saver.lastSend(), kByte * 3);
}

TEST(LaptopSaver, NoEofSendsTheFileAlone) {
  LaptopSaver saver("ABC", lineRate(0, false), Nanos{0});
  EXPECT_EQ(run(saver, Nanos{0}, kByte * 10), "ABC");
  EXPECT_TRUE(saver.done());
}

TEST(LaptopSaver, EmptyFileSendsOnlyTheEndOfFileByte) {
  LaptopSaver saver("", lineRate(), Nanos{0});
  EXPECT_EQ(run(saver, Nanos{0}, kByte * 10), "\x1a");
}

TEST(LaptopSaver, XoffPausesUntilXonAndTheLineRateGoesOnFromThere) {
  const std::string file = numbered(10);
  LaptopSaver saver(file, lineRate(), Nanos{0});
  EXPECT_EQ(run(saver, Nanos{0}, kByte * 2), file.substr(0, 3));
  saver.fromPc(kXoff, kByte * 3);
  EXPECT_TRUE(saver.paused());
  EXPECT_EQ(saver.nextDue(), std::nullopt);
  // With a lag of 0, not even the byte due at the moment of the XOFF goes out.
  EXPECT_EQ(run(saver, kByte * 3, kByte * 500), "");
  saver.fromPc('x', kByte * 500);  // other bytes change nothing
  EXPECT_EQ(run(saver, kByte * 500, kByte * 600), "");
  saver.fromPc(kXon, kByte * 600);
  EXPECT_EQ(saver.nextDue(), kByte * 600) << "no credit for the pause";
  EXPECT_EQ(saver.take(kByte * 600), file.substr(3, 1));
  EXPECT_EQ(saver.take(kByte * 600), "");
  EXPECT_EQ(run(saver, kByte * 601, kByte * 700), file.substr(4) + "\x1a");
  EXPECT_EQ(saver.xoffReceived(), 1u);
  EXPECT_EQ(saver.xonReceived(), 1u);
}

TEST(LaptopSaver, XonWithoutXoffChangesNothing) {
  LaptopSaver saver("ABCD", lineRate(), Nanos{0});
  EXPECT_EQ(saver.take(Nanos{0}), "A");
  saver.fromPc(kXon, Nanos{1});
  EXPECT_EQ(saver.take(Nanos{1}), "") << "an XON gives no extra byte";
  EXPECT_EQ(saver.nextDue(), kByte);
  EXPECT_EQ(saver.xonReceived(), 1u);
}

class SaverLag : public testing::TestWithParam<std::size_t> {};

TEST_P(SaverLag, SendsExactlyLagMoreBytesAfterAnXoff) {
  const std::size_t lag = GetParam();
  const std::string file = numbered(100);
  LaptopSaver saver(file, lineRate(lag), Nanos{0});
  // Visits at 0 to 4 ms take five bytes, so the lag starts at offset 5.
  EXPECT_EQ(run(saver, Nanos{0}, kByte * 4), file.substr(0, 5));
  saver.fromPc(kXoff, kByte * 5);
  std::string afterXoff = run(saver, kByte * 5, kByte * 6);
  // With a lag of 5, two bytes went at 5 and 6 ms and three remain; a restart would give seven in
  // all.
  saver.fromPc(kXoff, kByte * 7);  // a second XOFF does not restart the lag
  afterXoff += run(saver, kByte * 7, kByte * 300);
  EXPECT_EQ(afterXoff, file.substr(5, lag));
  EXPECT_TRUE(saver.paused());
  saver.fromPc(kXon, kByte * 300);
  EXPECT_EQ(run(saver, kByte * 300, kByte * 1000), file.substr(5 + lag) + "\x1a");
}

// Lags 0 and 1 are used up before the second XOFF arrives, while 5 and 30 are still running then.
INSTANTIATE_TEST_SUITE_P(Lags, SaverLag, testing::Values(0u, 1u, 5u, 30u));

TEST(LaptopSaver, LagLongerThanTheRestSendsEverything) {
  LaptopSaver saver("ABCDEF", lineRate(50), Nanos{0});
  EXPECT_EQ(saver.take(Nanos{0}), "A");
  saver.fromPc(kXoff, Nanos{1});
  // The end-of-file byte uses up lag like any other: six of the 50 are needed, so the save
  // finishes without an XON.
  EXPECT_EQ(run(saver, kByte, kByte * 20), "BCDEF\x1a");
  EXPECT_TRUE(saver.done());
}

TEST(LaptopSaver, XonDuringTheLagKeepsGoing) {
  const std::string file = numbered(20);
  LaptopSaver saver(file, lineRate(3), Nanos{0});
  // The XOFF comes before the first byte, which therefore already counts against the lag of 3.
  saver.fromPc(kXoff, Nanos{0});
  EXPECT_EQ(saver.take(Nanos{0}), file.substr(0, 1));
  saver.fromPc(kXon, Nanos{1});
  EXPECT_EQ(run(saver, kByte, kByte * 100), file.substr(1) + "\x1a");
}

TEST(LaptopSaver, RateModeSendsBurstsAndLimitsTheLagBurst) {
  // 6400 bytes/s: a 64-byte burst every 10 ms.
  const SaverSettings settings{byteTimeAtRate(6400), 64, 10, true};
  const std::string file = numbered(300);
  LaptopSaver saver(file, settings, Nanos{0});
  EXPECT_EQ(saver.take(Nanos{0}), file.substr(0, 64));
  EXPECT_EQ(saver.nextDue(), milliseconds(10));
  EXPECT_EQ(saver.take(milliseconds(9)), "");
  EXPECT_EQ(saver.take(milliseconds(10)), file.substr(64, 64));
  saver.fromPc(kXoff, milliseconds(15));
  // The lag of 10 cuts the 64-byte burst short, so the file resumes at 128 + 10 = 138 after the
  // XON.
  EXPECT_EQ(saver.take(milliseconds(20)), file.substr(128, 10));
  EXPECT_EQ(saver.take(milliseconds(100)), "");
  saver.fromPc(kXon, milliseconds(100));
  EXPECT_EQ(saver.take(milliseconds(100)), file.substr(138, 64));
  EXPECT_EQ(saver.take(milliseconds(110)), file.substr(202, 64));
  // The last 34 file bytes and the end-of-file byte fit in one burst.
  EXPECT_EQ(saver.take(milliseconds(120)), file.substr(266) + "\x1a");
  EXPECT_TRUE(saver.done());
}

TEST(LaptopSaver, ALateCallerCatchesUpOnlyAFewUnits) {
  const std::string file = numbered(100);
  LaptopSaver saver(file, lineRate(), Nanos{0});
  const Nanos late = milliseconds(1000);
  // The byte due now and at most kCatchUpUnits owed from before, then the line rate again.
  const std::size_t atOnce = LaptopSaver::kCatchUpUnits + 1;
  // A full second late, the whole file would be due at this rate; the cap holds most of it back.
  EXPECT_EQ(run(saver, late, late), file.substr(0, atOnce));
  EXPECT_EQ(run(saver, late + kByte, late + kByte * 10), file.substr(atOnce, 10));
}

}  // namespace
}  // namespace vorlix::laptopsim
