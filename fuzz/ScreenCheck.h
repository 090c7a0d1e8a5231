#pragma once
// Checks shared by the console targets: the fake display shows exactly the model's cells on
// the rows asked for, the cursor stands on the grid (row 24, column 0 only while a scroll is
// pending), and the display's cursor is the model's (row 24, column W while pending); and a
// fake display that notes the rows that changed.
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "console/Console.h"
#include "console/FakeDisplay.h"

namespace vorlix::fuzz {

inline void checkRow(const Console& console, const testsupport::FakeDisplay& display, int row) {
  require(console.rowText(row) == display.rowText(row), "the display shows the model's cells");
}

inline void checkCells(const Console& console, const testsupport::FakeDisplay& display,
                       int lastRow) {
  for (int row = 1; row <= lastRow; ++row) checkRow(console, display, row);
}

// A fake display that notes which rows changed since `takeChangedRows`, so that a check after
// every keystroke can look at those rows alone.
class TrackingDisplay : public testsupport::FakeDisplay {
 public:
  using FakeDisplay::FakeDisplay;

  void clear() override {
    FakeDisplay::clear();
    allChanged_ = true;
  }
  void putCell(int row, int column, std::uint8_t byte) override {
    FakeDisplay::putCell(row, column, byte);
    changed_.set(static_cast<std::size_t>(row));
  }
  void scrollUp() override {
    FakeDisplay::scrollUp();
    allChanged_ = true;
  }

  // Rows 1 to 25 that changed, as bits; all of them after a clear or a scroll.
  std::bitset<Console::kRows + 1> takeChangedRows() {
    std::bitset<Console::kRows + 1> rows = changed_;
    if (allChanged_) rows.set();
    changed_.reset();
    allChanged_ = false;
    return rows;
  }

 private:
  std::bitset<Console::kRows + 1> changed_;
  bool allChanged_ = false;
};

inline void checkCursor(const Console& console, const testsupport::FakeDisplay& display) {
  const Position cursor = console.cursor();
  const int width = console.width();
  if (console.scrollPending()) {
    require(cursor == Position{Console::kScrollRows, 0}, "a pending scroll stands at row 24");
    require(display.cursor == Position{Console::kScrollRows, width},
            "a pending scroll shows the cursor in the last cell of row 24");
    return;
  }
  require(cursor.row >= 1 && cursor.row <= Console::kRows, "the cursor row is on the screen");
  require(cursor.column >= 1 && cursor.column <= width, "the cursor column is on the screen");
  require(display.cursor == cursor, "the display's cursor is the model's");
}

}  // namespace vorlix::fuzz
