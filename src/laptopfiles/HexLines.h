#pragma once
// The checked lines a machine-code program travels in, both ways, printable so that BASIC's
// LINE INPUT and PRINT carry them:
//   D nnnn cc <cc bytes> kk   a data line: its number (from 0), the count of bytes (1 to 32),
//                             the bytes, and the check: the sum of the number's two bytes, the
//                             count and the bytes, modulo 256
//   E nnnn llll ssss          the end: how many data lines came, how many bytes, and the sum
//                             of all bytes modulo 65536
// every field in upper-case hex digits, without blanks; each line ends with CR. A line of
// another kind (the sync lines before the first) is passed over; a wrong, lost or doubled line
// stops the checker at the number it expected.
#include <cstdint>
#include <vector>

#include "core/Text.h"

namespace vorlix {

inline constexpr std::size_t kHexLineBytes = 32;

Text hexDataLine(int number, const Text& bytes);
Text hexEndLine(int lines, std::size_t total, std::uint32_t sum);
// The data lines of `bytes`, kHexLineBytes each (the last may be shorter), then the end line.
std::vector<Text> hexLines(const Text& bytes);

class HexLineChecker {
 public:
  enum class Verdict {
    Passed,      // not a data or end line
    Taken,       // a good data line
    Ended,       // the end line, matching every line and byte taken
    BadLine,     // damaged, lost or doubled: expected() names the line
    WrongTotal,  // the end line disagrees with what came
  };

  // One line without its line end. After Ended, BadLine or WrongTotal every line is Passed.
  Verdict take(const Text& line);

  int expected() const { return expected_; }
  const Text& bytes() const { return bytes_; }
  bool over() const { return over_; }

 private:
  Verdict takeData(const Text& line);
  Verdict takeEnd(const Text& line);

  int expected_ = 0;
  Text bytes_;
  std::uint32_t sum_ = 0;
  bool over_ = false;
};

}  // namespace vorlix
