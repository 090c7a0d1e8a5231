#pragma once
// What the console model needs of a text display: 25 rows of `width()` cells, rows and columns
// from 1. The model calls these and then flush() once at the end of each console operation;
// an implementation may collect the changes and send them at flush().
#include <cstdint>

namespace vorlix {

struct Position {
  int row = 1;
  int column = 1;
  bool operator==(const Position&) const = default;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual int width() const = 0;
  // Where the system's cursor stood when the program started (row 1 to 25).
  virtual Position startCursor() = 0;
  // Blanks all 25 rows.
  virtual void clear() = 0;
  // Blanks (row, column) and every cell after it, to the end of row 25.
  virtual void clearFrom(int row, int column) = 0;
  virtual void putCell(int row, int column, std::uint8_t byte) = 0;
  // Rows 2..24 move up one row, row 24 becomes blank, row 25 stays.
  virtual void scrollUp() = 0;
  virtual void setCursor(int row, int column) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  // The changes so far reach the screen before this returns.
  virtual void flush() = 0;
};

}  // namespace vorlix
