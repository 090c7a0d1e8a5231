#pragma once
// What the laptop's BASIC program sends back, cut into lines: PRINT # ends each with CR LF;
// the flow control bytes have been taken out before. A reply is a letter and perhaps a number
// ("B 12 " as PRINT writes a number, with its blanks).
#include <deque>
#include <optional>

#include "core/Text.h"

namespace vorlix {

class LaptopLines {
 public:
  void add(const Text& bytes);
  // The next whole line without its end, empty lines passed over.
  std::optional<Text> next();
  // Bytes of a line not yet ended.
  bool partial() const { return !current_.empty(); }

 private:
  std::deque<Text> lines_;
  Text current_;
};

struct LaptopReply {
  char letter = 0;
  std::optional<int> number;
};

// A line's letter and number; none when it is no reply (it does not begin with a letter, or
// more than blanks and digits follow).
std::optional<LaptopReply> laptopReply(const Text& line);

}  // namespace vorlix
