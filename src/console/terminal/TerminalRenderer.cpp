/*
 * Turns the wanted frame into a short run of terminal bytes by comparing it with shown_, the
 * record of what each cell on the terminal holds. render() clears or scrolls first, then rewrites
 * the cells that look different, and places the cursor last. cursor_ and visibility_ record the
 * terminal's real cursor, so that moves and switches already in effect cost nothing. Whatever is
 * sent must be entered in these records too, or later output is built on a wrong picture.
 */
#include "console/terminal/TerminalRenderer.h"

#include <algorithm>
#include <string_view>

#include "core/Cp437.h"

namespace vorlix {

namespace {

constexpr int kMaxFiller = 8;  // cells rewritten instead of a cursor move, at most

bool isByte(Cell cell) {
  return cell < 0x100;
}

// Whether the terminal already shows what the model wants: a foreign cell wanted stays as it
// is; two bytes with the same glyph (0 and the blank) look the same.
bool looksSame(Cell shown, Cell wanted) {
  if (!isByte(wanted)) return true;
  // What the terminal shows here is not known, so the cell has to be written.
  if (!isByte(shown)) return false;
  return cp437::glyph(static_cast<std::uint8_t>(shown)) ==
         cp437::glyph(static_cast<std::uint8_t>(wanted));
}

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// ESC [ n X, with n left out when it is 1.
void appendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out += final;
}

std::string absoluteMove(int row, int column) {
  std::string out = "\x1b[";
  // Parameters of 1 are left out where possible: row 1, column 1 gives ESC [ H, row 5 gives ESC [
  // 5 H, but row 1, column 5 needs ESC [ 1 ; 5 H.
  if (row != 1 || column != 1) appendNumber(out, row);
  if (column != 1) {
    out += ';';
    appendNumber(out, column);
  }
  out += 'H';
  return out;
}

}  // namespace

Frame::Frame(int frameWidth, Cell fillCell)
    : width(frameWidth), cells(static_cast<std::size_t>(kRows * frameWidth), fillCell) {}

void Frame::scrollUp() {
  auto rowBegin = [&](int row) { return cells.begin() + (row - 1) * width; };
  // Rows 2 to 24 move up by one and row 24 turns blank; row 25 stays as it is. The copy runs
  // forwards, which is right for an overlap where the target starts first.
  std::copy(rowBegin(2), rowBegin(kScrollRows + 1), rowBegin(1));
  std::fill(rowBegin(kScrollRows), rowBegin(kScrollRows + 1), kBlankCell);
}

void Frame::fill(Cell cell) {
  std::fill(cells.begin(), cells.end(), cell);
}

TerminalRenderer::TerminalRenderer(int width, TerminalGeometry geometry)
    : width_(width), geometry_(geometry), shown_(width, kForeignCell) {}

int TerminalRenderer::shownRows() const {
  // With 50 rows and an offset of 26 only 24 model rows fit, and row 25 is not drawn.
  return std::clamp(geometry_.rows - geometry_.rowOffset, 0, Frame::kRows);
}

void TerminalRenderer::resize(TerminalGeometry geometry) {
  geometry_ = geometry;
  // Keeps the scrolling area on the terminal: an offset of 26 becomes 6 when the terminal shrinks
  // to 30 rows.
  geometry_.rowOffset = std::clamp(geometry_.rowOffset, 0, std::max(0, geometry_.rows - 24));
  for (Cell& cell : shown_.cells) {
    // The terminal may have moved or cut its text, so cells written by the program must be sent
    // again. Foreign ones stay foreign, and are written only where the model now wants a byte.
    if (cell != kForeignCell) cell = kUnknownCell;
  }
  cursor_.known = false;
  visibility_ = -1;
  repaint_ = true;
  noticeShown_ = false;
}

void TerminalRenderer::repaintAll(TerminalGeometry geometry) {
  resize(geometry);
  clearFirst_ = true;
}

bool TerminalRenderer::tooSmall() const {
  return geometry_.columns < width_ || geometry_.rows < Frame::kScrollRows;
}

std::string TerminalRenderer::renderNotice() {
  showingNotice_ = true;
  // Sent once for each geometry; resize() makes it due again. Changes made meanwhile are not lost,
  // because the first render after the notice clears the terminal and draws all rows.
  if (noticeShown_) return "";
  noticeShown_ = true;
  std::string out = "\x1b[?25l\x1b[r\x1b[H\x1b[2J";
  std::string_view notice = kTooSmallNotice;
  out += notice.substr(0, static_cast<std::size_t>(std::max(0, geometry_.columns)));
  visibility_ = 0;
  cursor_.known = false;
  return out;
}

std::string TerminalRenderer::render(const Frame& wanted, FrameChanges changes, bool placeCursor) {
  if (tooSmall()) return renderNotice();
  std::string out;
  // What stood on the terminal before the notice is gone, like what the notice covers.
  if (showingNotice_) clearFirst_ = true;
  showingNotice_ = false;
  bool visible = wanted.cursorVisible;
  // Hidden before any drawing, so the cursor is not seen jumping about.
  if (!visible && visibility_ != 0) {
    out += "\x1b[?25l";
    visibility_ = 0;
  }
  std::uint32_t rows = changes.dirtyRows;
  // A clear makes earlier scrolls pointless, so it is tested first.
  if (changes.cleared || clearFirst_) {
    clearAll(out);
    rows = FrameChanges::kAllRows;
  } else if (changes.scrolls > 0) {
    scroll(out, changes.scrolls);
    // Dirty bits may date from before the scroll and name the wrong rows. Checking all rows is
    // cheap in bytes, as cells that already match are skipped.
    rows = FrameChanges::kAllRows;
  }
  if (repaint_) rows = FrameChanges::kAllRows;
  repaint_ = false;
  clearFirst_ = false;
  for (int row = 1; row <= shownRows(); ++row) {
    if (rows & (1u << (row - 1))) drawRow(out, wanted, row);
  }
  if (visible || placeCursor) {
    Position target = terminalPosition(wanted.cursor);
    moveCursor(out, target.row, target.column);
  }
  if (visible && visibility_ != 1) {
    out += "\x1b[?25h";
    visibility_ = 1;
  }
  shown_.cursor = wanted.cursor;
  shown_.cursorVisible = visible;
  return out;
}

void TerminalRenderer::clearAll(std::string& out) {
  out += "\x1b[2J";
  // From a clear on, the model sits at the top of the terminal.
  geometry_.rowOffset = 0;
  shown_.fill(kBlankCell);
}

void TerminalRenderer::scroll(std::string& out, int count) {
  int top = geometry_.rowOffset + 1;
  int bottom = geometry_.rowOffset + Frame::kScrollRows;
  // A terminal too short to show the whole scrolling area gets the moved rows repainted.
  if (bottom > geometry_.rows) return;
  int n = std::min(count, Frame::kScrollRows);
  out += "\x1b[";
  appendNumber(out, top);
  out += ';';
  appendNumber(out, bottom);
  out += 'r';
  // Setting the region homes the cursor, and cursor_ does not know it yet, so the move must be
  // absolute. Each line feed on the region's bottom row then scrolls it by one row.
  out += absoluteMove(bottom, 1);
  out.append(static_cast<std::size_t>(n), '\n');
  out += "\x1b[r";  // also homes the cursor
  cursor_ = RealCursor{true, 1, 1};
  // Repeats the scroll in the record, so that drawRow() rewrites only what really differs.
  for (int i = 0; i < n; ++i) shown_.scrollUp();
}

void TerminalRenderer::drawRow(std::string& out, const Frame& wanted, int row) {
  int terminalRow = row + geometry_.rowOffset;
  int columns = std::min(width_, geometry_.columns);
  for (int column = 1; column <= columns; ++column) {
    Cell cell = wanted.at(row, column);
    if (looksSame(shown_.at(row, column), cell)) continue;
    moveCursor(out, terminalRow, column);
    putCell(out, terminalRow, column, cell);
  }
}

void TerminalRenderer::putCell(std::string& out, int terminalRow, int column, Cell cell) {
  out += cp437::glyphUtf8(static_cast<std::uint8_t>(cell));
  shown_.at(terminalRow - geometry_.rowOffset, column) = cell;
  // After the last column the terminal's cursor waits to wrap: trust no position.
  if (column >= geometry_.columns) {
    cursor_.known = false;
  } else {
    cursor_.column = column + 1;
  }
}

// Moves forward by writing again what is already there, which is often shorter than an escape
// sequence. It fails on cells whose content is not known. On failure out may hold part of the
// text, so callers pass a scratch string.
bool TerminalRenderer::appendFiller(std::string& out, int terminalRow, int fromColumn,
                                    int toColumn) const {
  int row = terminalRow - geometry_.rowOffset;
  if (row < 1 || row > Frame::kRows || toColumn - fromColumn > kMaxFiller) return false;
  for (int column = fromColumn; column < toColumn; ++column) {
    Cell cell = shown_.at(row, column);
    if (!isByte(cell)) return false;
    out += cp437::glyphUtf8(static_cast<std::uint8_t>(cell));
  }
  return true;
}

void TerminalRenderer::moveCursor(std::string& out, int row, int column) {
  // Otherwise the shortest of several ways is taken. From row 5, column 10 to column 12 the
  // absolute move takes 7 bytes, ESC [ 2 C takes 4, and rewriting two ASCII cells takes 2.
  if (cursor_.known && cursor_.row == row && cursor_.column == column) return;
  std::string best = absoluteMove(row, column);
  if (cursor_.known) {
    std::string vertical;
    if (row < cursor_.row) appendCsi(vertical, cursor_.row - row, 'A');
    if (row > cursor_.row) appendCsi(vertical, row - cursor_.row, 'B');
    auto consider = [&](const std::string& horizontal) {
      // The vertical part goes first, because filler repeats the cells of the target row.
      if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
    };
    int from = cursor_.column;
    if (column == from) consider("");
    if (column > from) {
      std::string forward;
      appendCsi(forward, column - from, 'C');
      consider(forward);
      std::string filler;
      if (appendFiller(filler, row, from, column)) consider(filler);
    }
    if (column < from) {
      std::string back;
      appendCsi(back, from - column, 'D');
      consider(back);
      // Up to three backspaces are shorter than ESC [ 3 D with its four bytes; a fourth would gain
      // nothing.
      if (from - column <= 3) consider(std::string(static_cast<std::size_t>(from - column), '\b'));
    }
    std::string carriage = "\r";
    if (column > 1) {
      std::string filler;
      if (appendFiller(filler, row, 1, column)) {
        consider(carriage + filler);
      }
      appendCsi(carriage, column - 1, 'C');
    }
    consider(carriage);
  }
  out += best;
  cursor_ = RealCursor{true, row, column};
}

Position TerminalRenderer::terminalPosition(Position model) const {
  // Clamped to the model first and to the terminal after: with 50 rows and an offset of 26, model
  // row 25 would be terminal row 51 and becomes 50.
  int row = std::clamp(model.row, 1, Frame::kRows) + geometry_.rowOffset;
  int column = std::clamp(model.column, 1, width_);
  return Position{std::clamp(row, 1, std::max(1, geometry_.rows)),
                  std::min(column, std::max(1, geometry_.columns))};
}

std::string TerminalRenderer::moveTo(Position model) const {
  Position target = terminalPosition(model);
  // Absolute and without touching cursor_, so the bytes hold wherever the cursor is when they are
  // sent.
  return absoluteMove(target.row, target.column);
}

}  // namespace vorlix
