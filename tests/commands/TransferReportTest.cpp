// The texts of a command: the progress line, the summary, the failure line with a meaning for
// every error number, the end of a receive, and the exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "commands/CommandServices.h"
#include "commands/ErrorMeaning.h"
#include "commands/ReceiveEnd.h"
#include "commands/TransferReport.h"
#include "core/ControlBytes.h"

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

std::set<int> errorNumbersInCode() {
  std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/src/core/ErrorNumber.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string code = text.str();
  std::set<int> numbers;
  const std::regex entry(R"(\b[A-Z]\w+ = (\d+),)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), entry);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

TEST(ErrorMeaning, EveryNumberTheProgramCanShowHasItsOwnWords) {
  const std::set<int> numbers = errorNumbersInCode();
  ASSERT_GT(numbers.size(), 15u);
  std::set<std::string> seen;
  for (int number : numbers) {
    const std::string words = errorMeaning(number);
    EXPECT_NE(words, "unknown error") << number;
    EXPECT_TRUE(seen.insert(words).second) << number << ": " << words;
  }
  EXPECT_EQ(errorMeaning(99), "unknown error");
  EXPECT_EQ(failureLine(68, "COM1: /dev/ttyUSB0"),
            "vorlix: error 68: no such serial port (COM1: /dev/ttyUSB0)\n");
  EXPECT_EQ(failureLine(53, "prog.ba"), "vorlix: error 53: file not found (prog.ba)\n");
}

TEST(ReceiveEnd, OnlyALast26ThenQuietEndsItUnlessQuietAloneWasAskedFor) {
  const std::string end(1, kEndOfFile);
  ReceiveEnd byMark{std::nullopt};
  EXPECT_EQ(byMark.endsAt(), std::nullopt);
  byMark.arrived("a" + end, 1s);
  EXPECT_EQ(byMark.endsAt(), 2s);
  EXPECT_FALSE(byMark.overAt(1999ms));
  EXPECT_TRUE(byMark.overAt(2s));
  byMark.arrived("more", 1500ms);  // the 26 was inside the file
  EXPECT_EQ(byMark.endsAt(), std::nullopt);
  byMark.arrived("", 1600ms);  // nothing came: nothing changes
  EXPECT_EQ(byMark.lastArrival(), 1500ms);

  ReceiveEnd byQuiet{3000ms};
  EXPECT_EQ(byQuiet.endsAt(), std::nullopt);  // the quiet before the first byte counts not
  byQuiet.arrived("x", 10s);
  EXPECT_EQ(byQuiet.endsAt(), 13s);
}

TEST(ExitStatus, AsAShellExpectsFromACommandLine) {
  EXPECT_EQ(exitStatus(CommandOutcome::Done, 0), 0);
  EXPECT_EQ(exitStatus(CommandOutcome::Failed, 0), 1);
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 2), 130);   // SIGINT, Ctrl-C
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 15), 143);  // SIGTERM
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 1), 129);   // SIGHUP
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 0), 130);
}

}  // namespace
}  // namespace vorlix
