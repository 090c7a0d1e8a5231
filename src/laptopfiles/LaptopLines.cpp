#include "laptopfiles/LaptopLines.h"

namespace vorlix {

void LaptopLines::add(const Text& bytes) {
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!current_.empty()) lines_.push_back(current_);
      current_.clear();
    } else {
      current_ += c;
    }
  }
}

std::optional<Text> LaptopLines::next() {
  if (lines_.empty()) return std::nullopt;
  Text line = lines_.front();
  lines_.pop_front();
  return line;
}

std::optional<LaptopReply> laptopReply(const Text& line) {
  if (line.empty() || line[0] < 'A' || line[0] > 'Z') return std::nullopt;
  LaptopReply reply;
  reply.letter = line[0];
  constexpr int kLargest = 99999;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    const int value = reply.number.value_or(0) * 10 + (c - '0');
    if (value > kLargest) return std::nullopt;
    reply.number = value;
  }
  return reply;
}

}  // namespace vorlix
