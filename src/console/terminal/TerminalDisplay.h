#pragma once
// The Display on a terminal: collects the model's changes in the frame it wants shown and, at
// flush(), sends the renderer's bytes for them to the output descriptor in one write. Before
// that, the owner's hook may tell it of a new terminal size (it then repaints everything from
// the model), or of a terminal that was away (it then clears it and repaints).
// What stood on the terminal before the program stays, and scrolls with the model, until the
// first clear(). Output errors (a terminal gone) are not reported as failures: the bytes are
// dropped from then on, and the owner's hook is told once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/Display.h"
#include "console/terminal/TerminalRenderer.h"

namespace vorlix {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// How the model starts on the terminal.
struct TerminalStart {
  TerminalGeometry geometry;
  Position cursor;          // in model rows and columns
  bool clearFirst = false;  // where the cursor is was not learnt: blank all, start at the top

  // From the terminal's size and its cursor report (row, column; nothing without a report).
  // A cursor below row 24 of a terminal taller than 25 rows becomes model row 24.
  static TerminalStart from(TerminalSize size, std::optional<Position> report);
};

class TerminalDisplay : public Display {
 public:
  static constexpr int kWidth = 80;

  struct Hooks {
    // Run first at every flush, to call resize() or repaintAll() when the terminal changed.
    std::function<void()> beforeFlush;
    // Told the bytes that would leave the terminal right, whenever they change.
    std::function<void(std::string_view)> exitBytesChanged;
    // Told once when a write fails for good: the terminal has gone away.
    std::function<void()> outputGone;
  };

  TerminalDisplay(int outputFd, TerminalStart start, Hooks hooks = {});

  int width() const override { return kWidth; }
  Position startCursor() override { return startCursor_; }
  void clear() override;
  void clearFrom(int row, int column) override;
  void putCell(int row, int column, std::uint8_t byte) override;
  void scrollUp() override;
  void setCursor(int row, int column) override;
  void setCursorVisible(bool visible) override;
  void flush() override;

  void resize(TerminalSize size);
  void repaintAll(TerminalSize size);

  // The bytes that leave the terminal as the program ends: the scroll region reset, the cursor
  // at the model's cursor and visible, and, when that cursor is not at column 1, one line end,
  // so that whatever comes next starts on a row of its own. While the terminal is too small
  // for the model, the cursor goes below the notice instead.
  std::string exitBytes() const;
  // The last flush, the real cursor placed, then the exit bytes.
  void finish();
  std::uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  void send(std::string_view bytes);
  void noteExitBytes();

  int outputFd_;
  Hooks hooks_;
  Position startCursor_;
  TerminalRenderer renderer_;
  Frame wanted_;
  FrameChanges changes_;
  std::optional<Position> exitCursor_;  // and the geometry for which exit bytes were told
  TerminalGeometry exitGeometry_;
  std::uint64_t bytesWritten_ = 0;
  bool broken_ = false;
};

}  // namespace vorlix
