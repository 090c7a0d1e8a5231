// The checked lines: their form, and a checker that catches a wrong, lost or doubled line
// and a wrong total.
#include <gtest/gtest.h>

#include "laptopfiles/HexLines.h"
#include "laptopfiles/LaptopLines.h"

namespace vorlix::testsupport {
namespace {

using Verdict = HexLineChecker::Verdict;

std::string someBytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  return bytes;
}

TEST(HexLines, ALineHoldsItsNumberCountBytesAndCheck) {
  // 0x01 + 0x02 + count 2 + 0xFF + 0x10 = 0x114: the check is 14.
  EXPECT_EQ(hexDataLine(0x0102, "\xFF\x10"), "D010202FF1014");
  EXPECT_EQ(hexEndLine(3, 70, 0x12345), "E000300462345");
}

TEST(HexLines, EveryByteComesBackThroughTheChecker) {
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{32}, std::size_t{33}, std::size_t{1000}}) {
    const std::vector<Text> lines = hexLines(someBytes(size));
    EXPECT_EQ(lines.size(), (size + 31) / 32 + 1);
    HexLineChecker checker;
    EXPECT_EQ(checker.take("S"), Verdict::Passed);  // a sync line
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      ASSERT_EQ(checker.take(lines[i]), Verdict::Taken) << lines[i];
    }
    EXPECT_EQ(checker.take(lines.back()), Verdict::Ended);
    EXPECT_EQ(checker.bytes(), someBytes(size));
  }
}

struct DamageCase {
  std::string name;
  std::function<void(std::vector<Text>&)> damage;
  Verdict verdict;
  int expected;  // the line named
};

TEST(HexLines, AWrongLostOrDoubledLineStopsTheCheckerAtTheLineItExpected) {
  const std::vector<DamageCase> cases = {
      {"a digit changed", [](auto& l) { l[2][10] = l[2][10] == '0' ? '1' : '0'; }, Verdict::BadLine,
       2},
      {"a digit lost", [](auto& l) { l[1].erase(12, 1); }, Verdict::BadLine, 1},
      {"a letter that is no digit", [](auto& l) { l[0][8] = 'G'; }, Verdict::BadLine, 0},
      {"a line lost", [](auto& l) { l.erase(l.begin() + 1); }, Verdict::BadLine, 1},
      {"a line doubled", [](auto& l) { l.insert(l.begin() + 2, l[1]); }, Verdict::BadLine, 2},
      {"the last line lost", [](auto& l) { l.erase(l.end() - 2); }, Verdict::BadLine, 3},
      {"the total's sum wrong", [](auto& l) { l.back()[12] = l.back()[12] == '0' ? '1' : '0'; },
       Verdict::WrongTotal, 4},
      {"the total's count wrong", [](auto& l) { l.back()[8] = l.back()[8] == '0' ? '1' : '0'; },
       Verdict::WrongTotal, 4},
  };
  for (const DamageCase& c : cases) {
    std::vector<Text> lines = hexLines(someBytes(120));
    c.damage(lines);
    HexLineChecker checker;
    Verdict last = Verdict::Passed;
    for (const Text& line : lines) {
      last = checker.take(line);
      if (checker.over()) break;
    }
    EXPECT_EQ(last, c.verdict) << c.name;
    EXPECT_EQ(checker.expected(), c.expected) << c.name;
  }
}

TEST(LaptopLines, RepliesAreCutAtLineEndsAndReadWithTheirNumbers) {
  LaptopLines lines;
  lines.add("R\r\nB 1");
  EXPECT_EQ(lines.next(), "R");
  EXPECT_EQ(lines.next(), std::nullopt);
  EXPECT_TRUE(lines.partial());
  lines.add("2 \r\n\r\n");
  const std::optional<Text> line = lines.next();
  ASSERT_TRUE(line);
  const std::optional<LaptopReply> reply = laptopReply(*line);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->letter, 'B');
  EXPECT_EQ(reply->number, 12);
  EXPECT_EQ(laptopReply("D0000")->number, 0);
  EXPECT_EQ(laptopReply("D00A1"), std::nullopt);
  EXPECT_EQ(laptopReply("?FF Error"), std::nullopt);
}

}  // namespace
}  // namespace vorlix::testsupport
