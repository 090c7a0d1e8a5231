/*
 * Keeps the frame the model wants and a record of what changed in it, and brings the terminal up
 * to date only at flush(). Drawing calls touch just wanted_ and changes_; flush() has the renderer
 * turn both into bytes, writes them and starts a new record. TerminalStart decides beforehand
 * where the model's rows lie on the terminal.
 */
#include "console/terminal/TerminalDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorlix {

TerminalStart TerminalStart::from(TerminalSize size, std::optional<Position> report) {
  TerminalStart start;
  start.geometry = TerminalGeometry{size.rows, size.columns, 0};
  if (!report) {
    start.clearFirst = true;
    start.cursor = Position{1, 1};
    return start;
  }
  int row = std::clamp(report->row, 1, std::max(1, size.rows));
  int column = std::clamp(report->column, 1, TerminalDisplay::kWidth);
  // On 50 rows with the cursor reported at row 40, the offset becomes 16 and the cursor model row
  // 24, so model row 1 lies on terminal row 17 and the rows above are left alone.
  if (size.rows > Frame::kRows && row > Frame::kScrollRows) {
    start.geometry.rowOffset = row - Frame::kScrollRows;
    row = Frame::kScrollRows;
  }
  start.cursor = Position{std::min(row, Frame::kRows), column};
  return start;
}

TerminalDisplay::TerminalDisplay(int outputFd, TerminalStart start, Hooks hooks)
    : outputFd_(outputFd),
      hooks_(std::move(hooks)),
      startCursor_(start.cursor),
      renderer_(kWidth, start.geometry),
      wanted_(kWidth, kForeignCell) {
  wanted_.cursor = start.cursor;
  // This flush runs inside the constructor, so the hooks can be called before the owner has the
  // finished object.
  if (start.clearFirst) {
    clear();
    flush();
  }
}

void TerminalDisplay::clear() {
  wanted_.fill(kBlankCell);
  // Starting a new record also forgets earlier scrolls, which no longer matter once all is blank.
  changes_ = FrameChanges{true, 0, FrameChanges::kAllRows};
}

void TerminalDisplay::clearFrom(int row, int column) {
  if (row < 1 || row > Frame::kRows || column < 1 || column > kWidth) return;
  // Blank cells over what stood there before the program, too: the renderer writes every
  // cell that does not show a blank already.
  for (int r = row; r <= Frame::kRows; ++r) {
    for (int c = r == row ? column : 1; c <= kWidth; ++c) wanted_.at(r, c) = kBlankCell;
    changes_.dirtyRows |= 1u << (r - 1);
  }
}

void TerminalDisplay::putCell(int row, int column, std::uint8_t byte) {
  if (row < 1 || row > Frame::kRows || column < 1 || column > kWidth) return;
  wanted_.at(row, column) = byte;
  changes_.dirtyRows |= 1u << (row - 1);
}

void TerminalDisplay::scrollUp() {
  wanted_.scrollUp();
  // Rows marked dirty before the scroll keep their old numbers; the renderer makes up for it by
  // checking all rows after a scroll.
  ++changes_.scrolls;
}

void TerminalDisplay::setCursor(int row, int column) {
  wanted_.cursor = Position{row, column};
}

void TerminalDisplay::setCursorVisible(bool visible) {
  wanted_.cursorVisible = visible;
}

void TerminalDisplay::resize(TerminalSize size) {
  renderer_.resize(TerminalGeometry{size.rows, size.columns, renderer_.geometry().rowOffset});
}

void TerminalDisplay::repaintAll(TerminalSize size) {
  renderer_.repaintAll(TerminalGeometry{size.rows, size.columns, 0});
}

void TerminalDisplay::flush() {
  // Must come before render(), since the hook may change the geometry the bytes are made for.
  if (hooks_.beforeFlush) hooks_.beforeFlush();
  send(renderer_.render(wanted_, changes_));
  changes_ = FrameChanges{};
  noteExitBytes();
}

std::string TerminalDisplay::exitBytes() const {
  if (renderer_.tooSmall()) return "\x1b[r\x1b[2H\x1b[?25h";
  std::string lineEnd = wanted_.cursor.column != 1 ? "\r\n" : "";
  // Resetting the scroll region homes the cursor, so the move has to follow it.
  return "\x1b[r" + renderer_.moveTo(wanted_.cursor) + lineEnd + "\x1b[?25h";
}

void TerminalDisplay::finish() {
  send(renderer_.render(wanted_, changes_, true));
  changes_ = FrameChanges{};
  send(exitBytes());
}

void TerminalDisplay::noteExitBytes() {
  if (!hooks_.exitBytesChanged) return;
  // The exit bytes depend on nothing but the cursor and the geometry. exitCursor_ starts empty, so
  // the first flush always tells them.
  if (exitCursor_ == wanted_.cursor && exitGeometry_ == renderer_.geometry()) return;
  exitCursor_ = wanted_.cursor;
  exitGeometry_ = renderer_.geometry();
  hooks_.exitBytesChanged(exitBytes());
}

void TerminalDisplay::send(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    ssize_t n = ::write(outputFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytesWritten_ += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full non-blocking output is waited for, at most a second at a time, then tried again.
      pollfd out{outputFd_, POLLOUT, 0};
      ::poll(&out, 1, 1000);
    } else {
      broken_ = true;
      if (hooks_.outputGone) hooks_.outputGone();
    }
  }
}

}  // namespace vorlix
