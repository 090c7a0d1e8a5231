// The texts of a command's transfer: the progress line and the summary.
#include <gtest/gtest.h>

#include "commands/TransferReport.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;

TEST(TransferReport, NumbersAreGroupedByThousands) {
  EXPECT_EQ(groupedNumber(0), "0");
  EXPECT_EQ(groupedNumber(999), "999");
  EXPECT_EQ(groupedNumber(1000), "1,000");
  EXPECT_EQ(groupedNumber(10964), "10,964");
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");
  EXPECT_EQ(groupedNumber(-4096), "-4,096");
}

struct TextCase {
  TransferFigures figures;
  std::string progress;
  std::string summary;
};

class TransferTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(TransferTexts, ProgressAndSummary) {
  const TextCase& c = GetParam();
  EXPECT_EQ(progressText(c.figures), c.progress);
  EXPECT_EQ(summaryText(c.figures, TransferEnd::Done), c.summary);
}

TransferFigures figures(CommandKind kind, std::int64_t bytes, std::optional<std::int64_t> total,
                        std::chrono::nanoseconds elapsed, std::int64_t pauses = 0,
                        bool held = false, std::optional<std::int64_t> lineRate = std::nullopt) {
  return TransferFigures{kind, bytes, total, elapsed, pauses, held, lineRate, {}};
}

constexpr CommandKind kSend = CommandKind::Send;
constexpr CommandKind kReceive = CommandKind::Receive;
INSTANTIATE_TEST_SUITE_P(
    Table, TransferTexts,
    ::testing::Values(
        TextCase{figures(kSend, 10964, 10964, 10300ms, 4),
                 "sent 10,964 of 10,964 bytes (100%), 1,064 B/s, 0 s left",
                 "sent 10,964 bytes in 10.3 s (1,064 B/s), 4 pauses"},
        TextCase{figures(kSend, 4096, 10964, 4s, 1, true),
                 "sent 4,096 of 10,964 bytes (37%), 1,024 B/s, 7 s left, held by the laptop (XOFF)",
                 "sent 4,096 bytes in 4.0 s (1,024 B/s), 1 pause"},
        TextCase{figures(kSend, 300, std::nullopt, 1500ms), "sent 300 bytes, 200 B/s",
                 "sent 300 bytes in 1.5 s (200 B/s), 0 pauses"},
        TextCase{figures(kSend, 0, 0, 0ns), "sent 0 of 0 bytes", "sent 0 bytes in 0.0 s, 0 pauses"},
        TextCase{figures(kReceive, 10965, std::nullopt, 5800ms), "received 10,965 bytes, 1,891 B/s",
                 "received 10,965 bytes in 5.8 s (1,891 B/s)"},
        // Below a second a rate says nothing: a few bytes taken by a driver's buffer at once,
        // or one read of bytes that came together.
        TextCase{figures(kReceive, 1, std::nullopt, 0ns), "received 1 byte",
                 "received 1 byte in 0.0 s"},
        TextCase{figures(kSend, 14, 14, 7ms, 0, false, 1920), "sent 14 of 14 bytes (100%)",
                 "sent 14 bytes in 0.0 s, 0 pauses"},
        TextCase{figures(kReceive, 1900, std::nullopt, 999ms, 0, false, 1920),
                 "received 1,900 bytes", "received 1,900 bytes in 1.0 s"},
        // Bytes handed ahead of the line (a batch in a driver's buffer) never make a rate above
        // the line's.
        TextCase{figures(kSend, 2000, 4000, 1s, 0, false, 1920),
                 "sent 2,000 of 4,000 bytes (50%), 1,920 B/s, 2 s left",
                 "sent 2,000 bytes in 1.0 s (1,920 B/s), 0 pauses"},
        TextCase{figures(kSend, 1900, 4000, 1s, 0, false, 1920),
                 "sent 1,900 of 4,000 bytes (47%), 1,900 B/s, 2 s left",
                 "sent 1,900 bytes in 1.0 s (1,900 B/s), 0 pauses"}));

TEST(TransferReport, ASummaryCutShortSaysHow) {
  const TransferFigures f = figures(kReceive, 1500, std::nullopt, 2s);
  EXPECT_EQ(summaryText(f, TransferEnd::Stopped),
            "received 1,500 bytes in 2.0 s (750 B/s), stopped");
  EXPECT_EQ(summaryText(f, TransferEnd::Failed),
            "received 1,500 bytes in 2.0 s (750 B/s), cut short");
}

}  // namespace
}  // namespace vorlix
