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
                        bool held = false) {
  return TransferFigures{kind, bytes, total, elapsed, pauses, held};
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
        TextCase{figures(kSend, 0, 0, 0ns), "sent 0 of 0 bytes, 0 B/s",
                 "sent 0 bytes in 0.0 s (0 B/s), 0 pauses"},
        TextCase{figures(kReceive, 10965, std::nullopt, 5800ms), "received 10,965 bytes, 1,891 B/s",
                 "received 10,965 bytes in 5.8 s (1,891 B/s)"},
        TextCase{figures(kReceive, 1, std::nullopt, 0ns), "received 1 byte, 0 B/s",
                 "received 1 byte in 0.0 s (0 B/s)"}));

TEST(TransferReport, ASummaryCutShortSaysHow) {
  const TransferFigures f = figures(kReceive, 1500, std::nullopt, 2s);
  EXPECT_EQ(summaryText(f, TransferEnd::Stopped),
            "received 1,500 bytes in 2.0 s (750 B/s), stopped");
  EXPECT_EQ(summaryText(f, TransferEnd::Failed),
            "received 1,500 bytes in 2.0 s (750 B/s), cut short");
}

}  // namespace
}  // namespace vorlix
