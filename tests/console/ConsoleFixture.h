#pragma once
// A console on fakes, and the check that the fake display shows exactly what the model holds:
// every cell, the cursor (row 24, column W while a scroll is pending), the cursor's
// visibility, and nothing left unflushed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/Console.h"
#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"

namespace vorlix {
inline void PrintTo(const Position& p, std::ostream* os) {
  *os << "(" << p.row << "," << p.column << ")";
}
}  // namespace vorlix

namespace vorlix::testsupport {

struct ConsoleOn {
  explicit ConsoleOn(int width = 80, Position start = {1, 1})
      : display(width, start), console(display, keyboard) {}

  FakeDisplay display;
  FakeKeyboard keyboard;
  Console console;
};

inline std::string repeated(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}

// Fills rows 1..24 with distinct letters so that scrolling shows which row went where.
inline void fillScrollingArea(Console& console) {
  console.clearScreen();
  for (int row = 1; row <= 24; ++row) {
    console.moveCursor(row, 1);
    console.printText(repeated(static_cast<char>('A' + row - 1), 3));
  }
}

inline void expectInStep(const ConsoleOn& c) {
  for (int row = 1; row <= Console::kRows; ++row) {
    EXPECT_EQ(c.display.rowText(row), c.console.rowText(row)) << "row " << row;
  }
  const Position model = c.console.cursor();
  const Position shown = c.console.scrollPending() ? Position{24, c.console.width()} : model;
  EXPECT_EQ(c.display.cursor, shown);
  EXPECT_EQ(c.display.cursorVisible, c.console.cursorVisible());
  EXPECT_FALSE(c.display.unflushed);
}

}  // namespace vorlix::testsupport
