// Fuzzes the console's output operations in random order on a fake display: clearScreen,
// moveCursor anywhere in the 16-bit range (Failure 5 off the screen, and then nothing
// changes), printText of any bytes, printNumber of any float (not-a-number and infinities
// included), nextZone and endLine. Input: a width choice, the start cursor, then operations,
// each an opcode byte and its arguments. After every operation the display shows exactly the
// model's cells and cursor, row 25 has changed only by clearScreen or by output that started
// on it, and each operation left the cursor where its rules put it: a printed text stands
// whole right before the cursor, a zone starts at a column 14k + 1, a line end is column 1.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ScreenCheck.h"
#include "console/Console.h"
#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "console/NumberText.h"
#include "core/Failure.h"

namespace {

using vorlix::Console;
using vorlix::Position;
using vorlix::Text;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;
using vorlix::testsupport::FakeDisplay;
using vorlix::testsupport::FakeKeyboard;

constexpr int kMaxOperations = 300;
constexpr int kZoneWidth = 14;
constexpr int kBadPosition = 5;

int chooseWidth(FuzzInput& in) {
  switch (in.byte() % 4) {
    case 0:
      return 40;
    case 1:
      return in.inRange(1, 80);
    default:
      return 80;
  }
}

// Mostly near the screen's edges, sometimes anywhere in the 16-bit range.
int chooseCoordinate(FuzzInput& in, int last) {
  if ((in.byte() & 7) == 0) return in.int16();
  return in.inRange(-1, last + 2);
}

float chooseFloat(FuzzInput& in) {
  switch (in.byte() % 3) {
    case 0:
      return static_cast<float>(in.int16());
    case 1:
      return static_cast<float>(in.uint32()) / 4.0f;
    default:
      return std::bit_cast<float>(in.uint32());  // not-a-number and infinities among them
  }
}

class OperationsRun {
  // The state an operation started from.
  struct Before {
    Position cursor;
    bool pending;
    std::size_t index;  // cursorIndex()
    int scrolls;        // the display's scroll count
  };

 public:
  OperationsRun(int width, Position start) : display_(width, start), console_(display_, keyboard_) {
    width_ = console_.width();
    checkAll();
  }

  void operation(FuzzInput& in) {
    const Before before{console_.cursor(), console_.scrollPending(), cursorIndex(),
                        display_.scrolls};
    const Text row25 = display_.rowText(Console::kRows);
    bool mayTouchRow25 = before.cursor.row == Console::kRows;
    switch (in.byte() % 6) {
      case 0:
        console_.clearScreen();
        checkCleared();
        mayTouchRow25 = true;
        break;
      case 1:
        move(chooseCoordinate(in, Console::kRows), chooseCoordinate(in, width_));
        break;
      case 2: {
        const Text text = in.text(in.byte() < 32 ? 250 : 20);
        console_.printText(text);
        checkPrinted(text, before);
        break;
      }
      case 3: {
        const float value = chooseFloat(in);
        console_.printNumber(value);
        checkNumberText(vorlix::numberText(value));
        checkPrinted(vorlix::numberText(value), before);
        break;
      }
      case 4:
        console_.nextZone();
        checkZone(before);
        break;
      default:
        console_.endLine();
        checkLineEnded(before);
        break;
    }
    checkAll();
    if (!mayTouchRow25) {
      require(display_.rowText(Console::kRows) == row25, "output elsewhere leaves row 25 alone");
    }
  }

 private:
  void checkAll() const {
    vorlix::fuzz::checkCells(console_, display_, Console::kRows);
    vorlix::fuzz::checkCursor(console_, display_);
    require(!display_.unflushed, "every operation ends flushed");
  }

  void move(int row, int column) {
    const bool onScreen = row >= 1 && row <= Console::kRows && column >= 1 && column <= width_;
    const Position before = console_.cursor();
    const bool wasPending = console_.scrollPending();
    try {
      console_.moveCursor(row, column);
    } catch (const vorlix::Failure& failure) {
      require(failure.number() == kBadPosition, "a bad cursor position is Failure 5");
      require(!onScreen, "a position on the screen is accepted");
      require(console_.cursor() == before && console_.scrollPending() == wasPending,
              "a refused move changes nothing");
      return;
    }
    require(onScreen, "a position off the screen is refused");
    require(console_.cursor() == Position{row, column} && !console_.scrollPending(),
            "the cursor goes where it is moved, dropping a pending scroll");
  }

  void checkCleared() const {
    const Text blank(static_cast<std::size_t>(width_), ' ');
    for (int row = 1; row <= Console::kRows; ++row) {
      require(console_.rowText(row) == blank, "clearScreen blanks every row");
    }
    require(console_.cursor() == Position{1, 1} && !console_.scrollPending(),
            "clearScreen puts the cursor home");
  }

  // The cell index, in reading order, that the cursor stands on (just past row 24 while a
  // scroll is pending).
  std::size_t cursorIndex() const {
    if (console_.scrollPending()) return static_cast<std::size_t>(Console::kScrollRows * width_);
    const Position at = console_.cursor();
    return static_cast<std::size_t>((at.row - 1) * width_ + (at.column - 1));
  }

  bool endsAt(const Text& text, std::size_t end) const {
    if (end < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = end - text.size() + i;
      const int row = static_cast<int>(at / static_cast<std::size_t>(width_)) + 1;
      const int column = static_cast<int>(at % static_cast<std::size_t>(width_)) + 1;
      if (console_.cell(row, column) != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }

  // A text starts at the cursor, or at the start of the next row when it fits a row but not
  // the rest of this one; counting the rows scrolled, the cursor ends just behind it. A text
  // that fits a row stands whole right before the cursor (a pending scroll after a text on
  // row 25 means it ended in that row's last cell); a longer one ends there with the part on
  // its last row.
  void checkPrinted(const Text& text, const Before& before) const {
    const std::size_t length = text.size();
    const auto width = static_cast<std::size_t>(width_);
    const std::size_t end = cursorIndex();
    const bool fromRow25 = before.cursor.row == Console::kRows;
    if (!fromRow25) {
      std::size_t start = before.index;
      if (length <= width && !before.pending &&
          static_cast<std::size_t>(before.cursor.column) + length - 1 > width) {
        start = static_cast<std::size_t>(before.cursor.row) * width;
      }
      const auto scrolled = static_cast<std::size_t>(display_.scrolls - before.scrolls) * width;
      require(length == 0 || end + scrolled == start + length,
              "a text starts at the cursor, or on the next row when it does not fit");
    }
    if (text.empty()) return;
    if (length > width) {
      const Position at = console_.cursor();
      const std::size_t lastPart = console_.scrollPending() || at.column == 1
                                       ? width
                                       : static_cast<std::size_t>(at.column - 1);
      require(endsAt(text.substr(length - lastPart), end),
              "a long text ends right before the cursor");
      return;
    }
    const bool onRow25 = fromRow25 && console_.scrollPending() && endsAt(text, end + width);
    require(endsAt(text, end) || onRow25, "a printed text stands right before the cursor");
  }

  void checkNumberText(const Text& text) const {
    require(text.size() >= 3 && text.size() <= 15, "a number text has 3 to 15 bytes");
    require(text.front() == ' ' || text.front() == '-', "a number text starts with its sign");
    require(text.back() == ' ', "a number text ends in a blank");
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      const char c = text[i];
      require((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-',
              "a number text holds digits, point and exponent only");
    }
  }

  void checkZone(const Before& before) const {
    const bool wasPending = before.pending;
    const Position at = console_.cursor();
    require(!console_.scrollPending(), "nextZone leaves no scroll pending");
    if (at.column == 1) {
      checkLineEnded(before);
      return;
    }
    require(at.row == (wasPending ? Console::kScrollRows : before.cursor.row),
            "nextZone moves along the row");
    require((at.column - 1) % kZoneWidth == 0, "a zone starts at a column 14k + 1");
    const int from = wasPending ? 1 : before.cursor.column;
    require(at.column > from && at.column - from <= kZoneWidth, "nextZone moves to the next zone");
    require(at.column + kZoneWidth - 1 < width_, "a zone ends before the last column");
    for (int column = from; column < at.column; ++column) {
      require(console_.cell(at.row, column) == ' ', "nextZone writes blanks");
    }
  }

  void checkLineEnded(const Before& before) const {
    const int expectedRow = before.pending || before.cursor.row >= Console::kScrollRows
                                ? Console::kScrollRows
                                : before.cursor.row + 1;
    require(console_.cursor() == Position{expectedRow, 1} && !console_.scrollPending(),
            "endLine goes to column 1 of the next row, row 24 at the bottom");
  }

  FakeDisplay display_;
  FakeKeyboard keyboard_;
  Console console_;
  int width_ = 80;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const int width = chooseWidth(in);
  // The start cursor may even lie off the grid: the console takes the nearest cell.
  const int row = in.inRange(-1, Console::kRows + 1);
  const int column = in.inRange(-1, width + 1);
  OperationsRun run(width, Position{row, column});
  for (int n = 0; n < kMaxOperations && !in.empty(); ++n) run.operation(in);
  return 0;
}
