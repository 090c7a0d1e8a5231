// A command's progress on standard error: redrawn in place on a terminal at most every 100 ms,
// at once for a hold, cleared for a note and at the end; only the summary elsewhere; nothing
// but a failure's summary when quiet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/CommandWorld.h"
#include "commands/TransferProgress.h"
#include "commands/TransferReport.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeStatus;

const std::string kReturn = "\r";
const std::string kErase = "\x1b[K";

TransferFigures sendFigures(std::int64_t bytes, std::chrono::nanoseconds elapsed,
                            bool held = false) {
  TransferFigures f;
  f.kind = CommandKind::Send;
  f.bytes = bytes;
  f.total = 4000;
  f.elapsed = elapsed;
  f.held = held;
  return f;
}

std::string drawn(const TransferFigures& f) {
  return kReturn + progressText(f) + kErase;
}

FakeStatus terminal() {
  FakeStatus status;
  status.terminal = true;
  return status;
}

TEST(TransferProgress, OnATerminalALineIsRedrawnAtMostEvery100Ms) {
  FakeStatus status = terminal();
  TransferProgress progress(status, CommandKind::Send, false);
  progress.setTotal(4000);
  EXPECT_TRUE(progress.live());
  progress.begin(1s);
  progress.update(1s, 0);
  EXPECT_EQ(status.text, drawn(sendFigures(0, 0s))) << "the first update is drawn at once";
  EXPECT_EQ(progress.nextRedraw(), TransferProgress::Nanos::max()) << "nothing new to draw";

  progress.update(1s + 40ms, 100);
  EXPECT_EQ(status.text, drawn(sendFigures(0, 0s))) << "too soon after the last";
  EXPECT_EQ(progress.nextRedraw(), 1s + 100ms);
  progress.update(1s + 100ms, 200);
  EXPECT_EQ(status.text, drawn(sendFigures(0, 0s)) + drawn(sendFigures(200, 100ms)));
  EXPECT_EQ(progress.figures().bytes, 200);
  EXPECT_EQ(progress.figures().elapsed, 100ms);
}

TEST(TransferProgress, AHoldIsDrawnAtOnceAndANoteGetsALineOfItsOwn) {
  FakeStatus status = terminal();
  TransferProgress progress(status, CommandKind::Send, false);
  progress.setTotal(4000);
  progress.begin(0s);
  progress.update(0s, 50);
  status.text.clear();
  progress.setHeld(10ms, true);
  EXPECT_EQ(status.text, drawn(sendFigures(50, 0s, true)));
  status.text.clear();
  progress.note(20ms, "the laptop holds the line");
  EXPECT_EQ(status.text,
            kReturn + kErase + "the laptop holds the line\n" + drawn(sendFigures(50, 0s, true)));
}

TEST(TransferProgress, TheEndClearsTheLineAndWritesTheSummaryOnce) {
  FakeStatus status = terminal();
  TransferProgress progress(status, CommandKind::Send, false);
  progress.setTotal(4000);
  progress.begin(0s);
  progress.update(2s, 4000, 3);
  status.text.clear();
  progress.finish(TransferEnd::Done);
  TransferFigures end = sendFigures(4000, 2s);
  end.pauses = 3;
  EXPECT_EQ(status.text, kReturn + kErase + summaryText(end, TransferEnd::Done) + "\n");
  progress.finish(TransferEnd::Failed);
  EXPECT_EQ(status.text, kReturn + kErase + summaryText(end, TransferEnd::Done) + "\n");
}

// Without begin the time counts from the first update that has bytes.
TEST(TransferProgress, WithoutATerminalOnlyTheSummaryAndItsTimeFromTheFirstByte) {
  FakeStatus status;
  TransferProgress progress(status, CommandKind::Receive, false);
  EXPECT_FALSE(progress.live());
  progress.update(1s, 0);
  progress.update(3s, 10);
  progress.setHeld(3s, true);
  progress.update(5s, 2000);
  EXPECT_EQ(progress.nextRedraw(), TransferProgress::Nanos::max());
  progress.note(5s, "a note");
  EXPECT_EQ(status.text, "a note\n");
  status.text.clear();
  progress.finish(TransferEnd::Stopped);
  TransferFigures end;
  end.kind = CommandKind::Receive;
  end.bytes = 2000;
  end.elapsed = 2s;
  EXPECT_EQ(status.text, summaryText(end, TransferEnd::Stopped) + "\n");
}

struct QuietCase {
  TransferEnd end;
  bool summary;
};

class QuietProgress : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietProgress, ShowsNothingButTheSummaryOfAFailure) {
  FakeStatus status = terminal();
  TransferProgress progress(status, CommandKind::Send, true);
  EXPECT_FALSE(progress.live());
  EXPECT_TRUE(progress.quiet());
  progress.begin(0s);
  progress.update(1s, 10);
  progress.setHeld(1s, true);
  progress.note(1s, "a note");
  EXPECT_EQ(status.text, "");
  progress.countLate(12);
  progress.finish(GetParam().end);
  TransferFigures end = sendFigures(12, 1s);
  end.total.reset();
  EXPECT_EQ(status.text, GetParam().summary ? summaryText(end, GetParam().end) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Ends, QuietProgress,
                         ::testing::Values(QuietCase{TransferEnd::Done, false},
                                           QuietCase{TransferEnd::Stopped, false},
                                           QuietCase{TransferEnd::Failed, true}));

}  // namespace
}  // namespace vorlix
