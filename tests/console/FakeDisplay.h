#pragma once
// An in-memory Display for tests: 25 rows of `width` cells that start blank, the cursor and
// its visibility as last set, and counts of clears, partial clears, scrolls, cell writes and
// flushes. `unflushed` says whether anything changed since the last flush. A position outside the
// screen throws std::out_of_range, so a caller's bad coordinates fail the test.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/Display.h"

namespace vorlix::testsupport {

class FakeDisplay : public Display {
 public:
  static constexpr int kRows = 25;

  explicit FakeDisplay(int width = 80, Position start = {1, 1})
      : start_(start), width_(width), cells_(static_cast<std::size_t>(kRows * width), ' ') {}

  // --- Display ---
  int width() const override { return width_; }
  Position startCursor() override { return start_; }
  void clear() override {
    cells_.assign(cells_.size(), ' ');
    ++clears;
    unflushed = true;
  }
  void clearFrom(int row, int column) override {
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, column)), cells_.end(), ' ');
    ++partialClears;
    unflushed = true;
  }
  void putCell(int row, int column, std::uint8_t byte) override {
    cells_[index(row, column)] = byte;
    ++cellWrites;
    unflushed = true;
  }
  void scrollUp() override {
    for (int row = 1; row < 24; ++row) {
      for (int column = 1; column <= width_; ++column) {
        cells_[index(row, column)] = cells_[index(row + 1, column)];
      }
    }
    for (int column = 1; column <= width_; ++column) cells_[index(24, column)] = ' ';
    ++scrolls;
    unflushed = true;
  }
  void setCursor(int row, int column) override {
    index(row, column);  // checks the position
    cursor = {row, column};
    unflushed = true;
  }
  void setCursorVisible(bool visible) override {
    cursorVisible = visible;
    unflushed = true;
  }
  void flush() override {
    ++flushes;
    unflushed = false;
    if (onFlush) onFlush();
  }
  // Runs at every flush, so a test can look at the screen at the end of each console operation.
  std::function<void()> onFlush;

  // --- for the test ---
  void setStartCursor(Position start) { start_ = start; }
  std::uint8_t cell(int row, int column) const { return cells_[index(row, column)]; }
  std::string rowText(int row) const {
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
    return std::string(first, first + width_);
  }

  Position cursor{1, 1};
  bool cursorVisible = true;
  bool unflushed = false;
  int clears = 0;
  int partialClears = 0;
  int scrolls = 0;
  int cellWrites = 0;
  int flushes = 0;

 private:
  std::size_t index(int row, int column) const {
    if (row < 1 || row > kRows || column < 1 || column > width_) {
      throw std::out_of_range("display position " + std::to_string(row) + "," +
                              std::to_string(column) + " is outside the screen");
    }
    return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
  }

  Position start_;
  int width_;
  std::vector<std::uint8_t> cells_;
};

}  // namespace vorlix::testsupport
