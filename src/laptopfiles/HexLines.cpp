#include "laptopfiles/HexLines.h"

#include <optional>

namespace vorlix {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kDataLineOverhead = 9;  // D, number, count, check
constexpr std::size_t kEndLineSize = 13;

void appendHex(Text& line, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    line += kDigits[(value >> shift) & 0xF];
  }
}

std::optional<int> digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The value of `digits` hex digits at `at`; none when one is not a digit.
std::optional<std::uint32_t> hexAt(const Text& line, std::size_t at, int digits) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const std::optional<int> digit = digitValue(line[at + static_cast<std::size_t>(i)]);
    if (!digit) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(*digit);
  }
  return value;
}

}  // namespace

Text hexDataLine(int number, const Text& bytes) {
  Text line = "D";
  const auto n = static_cast<std::uint32_t>(number);
  appendHex(line, n, 4);
  appendHex(line, static_cast<std::uint32_t>(bytes.size()), 2);
  std::uint32_t check = (n >> 8) + (n & 0xFF) + static_cast<std::uint32_t>(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    appendHex(line, byteAt(bytes, i), 2);
    check += byteAt(bytes, i);
  }
  appendHex(line, check & 0xFF, 2);
  return line;
}

Text hexEndLine(int lines, std::size_t total, std::uint32_t sum) {
  Text line = "E";
  appendHex(line, static_cast<std::uint32_t>(lines), 4);
  appendHex(line, static_cast<std::uint32_t>(total), 4);
  appendHex(line, sum & 0xFFFF, 4);
  return line;
}

std::vector<Text> hexLines(const Text& bytes) {
  std::vector<Text> lines;
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kHexLineBytes) {
    lines.push_back(hexDataLine(static_cast<int>(lines.size()), bytes.substr(at, kHexLineBytes)));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) sum += byteAt(bytes, i);
  lines.push_back(hexEndLine(static_cast<int>(lines.size()), bytes.size(), sum));
  return lines;
}

HexLineChecker::Verdict HexLineChecker::take(const Text& line) {
  if (over_ || line.empty()) return Verdict::Passed;
  Verdict verdict = Verdict::Passed;
  if (line[0] == 'D') {
    verdict = takeData(line);
  } else if (line[0] == 'E') {
    verdict = takeEnd(line);
  }
  over_ =
      verdict == Verdict::Ended || verdict == Verdict::BadLine || verdict == Verdict::WrongTotal;
  return verdict;
}

HexLineChecker::Verdict HexLineChecker::takeData(const Text& line) {
  if (line.size() < kDataLineOverhead) return Verdict::BadLine;
  const std::optional<std::uint32_t> number = hexAt(line, 1, 4);
  const std::optional<std::uint32_t> count = hexAt(line, 5, 2);
  if (!number || !count || *number != static_cast<std::uint32_t>(expected_) || *count == 0 ||
      *count > kHexLineBytes || line.size() != kDataLineOverhead + 2 * *count) {
    return Verdict::BadLine;
  }
  std::uint32_t check = (*number >> 8) + (*number & 0xFF) + *count;
  Text bytes;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint32_t> byte = hexAt(line, 7 + 2 * i, 2);
    if (!byte) return Verdict::BadLine;
    bytes += static_cast<char>(*byte);
    check += *byte;
  }
  const std::optional<std::uint32_t> stated = hexAt(line, 7 + 2 * *count, 2);
  if (!stated || *stated != (check & 0xFF)) return Verdict::BadLine;
  for (std::size_t i = 0; i < bytes.size(); ++i) sum_ += byteAt(bytes, i);
  bytes_ += bytes;
  ++expected_;
  return Verdict::Taken;
}

HexLineChecker::Verdict HexLineChecker::takeEnd(const Text& line) {
  if (line.size() != kEndLineSize) return Verdict::WrongTotal;
  const std::optional<std::uint32_t> lines = hexAt(line, 1, 4);
  if (!lines || *lines != static_cast<std::uint32_t>(expected_)) return Verdict::BadLine;
  const std::optional<std::uint32_t> total = hexAt(line, 5, 4);
  const std::optional<std::uint32_t> sum = hexAt(line, 9, 4);
  if (!total || !sum || *total != (bytes_.size() & 0xFFFF) || *sum != (sum_ & 0xFFFF)) {
    return Verdict::WrongTotal;
  }
  return Verdict::Ended;
}

}  // namespace vorlix
