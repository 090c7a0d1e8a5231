#pragma once
// The screen model and keyboard side of every screen: a 25 x W cell grid with a cursor, the
// scrolling area of rows 1 to 24 (row 25 never moves), print zones of 14 columns, single-key
// reads with a one-key look-ahead, and the line entry. It does no I/O of its own: cells and the
// cursor go to a Display, keys come from a Keyboard. Each operation's changes reach the
// Display (flush) before it returns.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/Display.h"
#include "console/Keyboard.h"
#include "core/Readiness.h"
#include "core/Text.h"

namespace vorlix {

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kScrollRows = 24;
  static constexpr int kMaxEntry = 255;
  // The width of the program's display: the terminal session refuses a narrower terminal.
  static constexpr int kSessionColumns = 80;

  // A position written into the program: one off the 25 x 80 screen does not compile (the
  // throw cannot be evaluated at compile time), so a move to it needs no failure of its own.
  class Cell {
   public:
    consteval Cell(int row, int column) : row_(row), column_(column) {
      if (row < 1 || row > kRows || column < 1 || column > kSessionColumns) {
        throw std::out_of_range("a cell off the 25 x 80 screen");
      }
    }
    constexpr int row() const { return row_; }
    constexpr int column() const { return column_; }

   private:
    int row_;
    int column_;
  };

  // Takes over the display's cursor (an endLine at once when it stands on row 25).
  Console(Display& display, Keyboard& keyboard);

  int width() const { return width_; }

  // --- output ---
  void clearScreen();
  // Blanks the cursor's cell and everything after it to the end of the screen, row 25
  // included; the cursor stays. While a scroll is pending the text has filled row 24, so only
  // row 25 is blanked (and the scroll stays pending).
  void clearToEndOfScreen();
  // Failure 5 unless 1 <= row <= 25 and 1 <= column <= W. Drops a pending scroll.
  void moveCursor(int row, int column);
  // Never fails; drops a pending scroll like moveCursor.
  void moveTo(Cell cell);
  void printText(const Text& text);
  void printNumber(float value);
  void nextZone();
  void endLine();

  // --- input ---
  std::uint8_t readKey();
  bool keyWaiting();
  // Empties the look-ahead (start-up does this at every start).
  void discardLookAhead() { lookAhead_.reset(); }
  long double inputNumber(const Text& prompt);
  Text inputLine(const Text& prompt);
  // Ready when keyWaiting() would say true.
  Readiness& keyReadiness() { return keyReadiness_; }

  // --- the model, read back by tests ---
  std::uint8_t cell(int row, int column) const;
  Text rowText(int row) const;  // the W bytes of a row
  // While a scroll is pending: row 24, column 0 (the Display shows it at row 24, column W).
  Position cursor() const { return cursor_; }
  bool scrollPending() const { return scrollPending_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  class KeyReadiness : public Readiness {
   public:
    explicit KeyReadiness(Console& console) : console_(console) {}
    bool isReady() override { return console_.keyWaiting(); }
    int wakeDescriptor() const override;
    void clearWake() override;
    int maxSleepMs() override;

   private:
    Console& console_;
  };

  void put(std::uint8_t byte, bool lastOfText);
  void scroll();
  void doPendingScroll();
  void newLine();                    // endLine without the flush
  void showBytes(const Text& text);  // printText without the fit check
  void eraseBack();
  Key takeKey();
  Text lineEntry();
  void setVisible(bool visible);
  void syncCursor();
  void finish();  // cursor to the Display, then flush
  std::size_t indexOf(int row, int column) const;

  Display& display_;
  Keyboard& keyboard_;
  int width_;
  std::vector<std::uint8_t> cells_;  // kRows * width_
  Position cursor_;
  bool scrollPending_ = false;
  bool cursorVisible_ = false;
  std::optional<Key> lookAhead_;
  KeyReadiness keyReadiness_{*this};
};

}  // namespace vorlix
