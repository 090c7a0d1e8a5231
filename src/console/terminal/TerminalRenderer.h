#pragma once
// Turns what the terminal shows into what the model wants, as the bytes to send: only the
// cells that differ are written, a scroll of the model's rows 1-24 becomes one scroll of the
// terminal's rows inside a scroll region, and the terminal's real cursor is tracked so that
// moves are short (unknown after the last column of a row is written: then an absolute move).
// Bytes are shown as their code page 437 glyphs in UTF-8, so no control byte of the model ever
// reaches the terminal. A terminal smaller than the model's width and its 24 scrolling rows
// shows one short notice in its top-left corner instead of the model, until a resize makes it
// big enough: then the model is drawn on a cleared terminal. Pure: no I/O.
#include <cstdint>
#include <string>
#include <vector>

#include "console/Display.h"

namespace vorlix {

// One cell of a frame: a byte of the model, or what stood on the terminal before the program
// drew there (kept as it is and scrolled with the model until a clear).
using Cell = std::uint16_t;
inline constexpr Cell kForeignCell = 0x100;
// Only in what the renderer believes is shown: a cell whose content is not known (after a
// resize), so it is written whatever the model wants there.
inline constexpr Cell kUnknownCell = 0x101;
inline constexpr Cell kBlankCell = 0x20;

struct Frame {
  static constexpr int kRows = 25;
  static constexpr int kScrollRows = 24;
  explicit Frame(int width, Cell fill = kBlankCell);
  Cell& at(int row, int column) { return cells[index(row, column)]; }
  Cell at(int row, int column) const { return cells[index(row, column)]; }
  // Rows 2..24 up one, row 24 blank, row 25 stays.
  void scrollUp();
  void fill(Cell cell);

  int width;
  std::vector<Cell> cells;
  Position cursor;
  bool cursorVisible = false;

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * width + (column - 1));
  }
};

// Where the model lies on the terminal: model row r is terminal row r + rowOffset; rows past
// the terminal's last row are not shown.
struct TerminalGeometry {
  int rows = 25;
  int columns = 80;
  int rowOffset = 0;
  bool operator==(const TerminalGeometry&) const = default;
};

// What happened to the wanted frame since the last render, besides its cells.
struct FrameChanges {
  static constexpr std::uint32_t kAllRows = (1u << Frame::kRows) - 1;
  bool cleared = false;         // the whole terminal is to be blanked first
  int scrolls = 0;              // scrolls of rows 1-24 after the clear (if any)
  std::uint32_t dirtyRows = 0;  // bit r-1: row r may have changed cells
};

class TerminalRenderer {
 public:
  static constexpr const char* kTooSmallNotice = "vorlix needs 80x24: enlarge the terminal";

  // The terminal shows foreign cells only; its cursor and cursor visibility are unknown.
  TerminalRenderer(int width, TerminalGeometry geometry);

  // The bytes that make the terminal show `wanted`. While the wanted cursor is hidden, the real
  // cursor is left where the writing left it, unless `placeCursor` asks for it.
  std::string render(const Frame& wanted, FrameChanges changes, bool placeCursor = false);
  // A new terminal size: nothing shown is trusted any more, the next render repaints.
  void resize(TerminalGeometry geometry);
  // Nothing on the terminal is the program's any more (it has been away): the next render
  // clears it and draws the whole model from the top row.
  void repaintAll(TerminalGeometry geometry);
  // Too small for the model: only the notice is shown.
  bool tooSmall() const;
  const TerminalGeometry& geometry() const { return geometry_; }
  const Frame& shown() const { return shown_; }
  // The absolute move to a model position (clamped to what the terminal shows).
  std::string moveTo(Position model) const;

 private:
  struct RealCursor {
    bool known = false;
    int row = 1;  // terminal coordinates
    int column = 1;
  };

  int shownRows() const;
  std::string renderNotice();
  void clearAll(std::string& out);
  void scroll(std::string& out, int count);
  void drawRow(std::string& out, const Frame& wanted, int row);
  void moveCursor(std::string& out, int row, int column);
  bool appendFiller(std::string& out, int row, int fromColumn, int toColumn) const;
  void putCell(std::string& out, int row, int column, Cell cell);
  Position terminalPosition(Position model) const;

  int width_;
  TerminalGeometry geometry_;
  Frame shown_;
  bool repaint_ = true;         // every row is compared at the next render
  bool clearFirst_ = false;     // the next render starts with a clear
  bool noticeShown_ = false;    // the notice stands on the terminal as drawn
  bool showingNotice_ = false;  // the last render left the notice in place of the model
  RealCursor cursor_;
  int visibility_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace vorlix
