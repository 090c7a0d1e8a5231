#include "console/Console.h"

#include <algorithm>
#include <stdexcept>

#include "console/NumberText.h"
#include "console/NumericValue.h"
#include "core/Failure.h"

namespace vorlix {

namespace {
constexpr std::uint8_t kBlank = ' ';
constexpr int kZoneWidth = 14;
constexpr ErrorNumber kBadPosition = ErrorNumber::IllegalFunctionCall;

bool erasesOne(const Key& key) {
  return key.character == keys::kBackspace ||
         (key.character == 0 && key.scanCode == keys::kLeftScan);
}
}  // namespace

Console::Console(Display& display, Keyboard& keyboard)
    : display_(display),
      keyboard_(keyboard),
      width_(std::max(1, display.width())),
      cells_(static_cast<std::size_t>(kRows * width_), kBlank) {
  // A start position outside the grid would index past the cells; take the nearest cell.
  const Position start = display_.startCursor();
  cursor_ = {std::clamp(start.row, 1, kRows), std::clamp(start.column, 1, width_)};
  if (cursor_.row == kRows) newLine();
  display_.setCursorVisible(cursorVisible_);
  finish();
}

// --- output ---

void Console::clearScreen() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  display_.clear();
  cursor_ = {1, 1};
  scrollPending_ = false;
  finish();
}

void Console::clearToEndOfScreen() {
  const Position from = scrollPending_ ? Position{kRows, 1} : cursor_;
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(from.row, from.column)),
            cells_.end(), kBlank);
  display_.clearFrom(from.row, from.column);
  finish();
}

void Console::moveCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > width_) throw Failure(kBadPosition);
  cursor_ = {row, column};
  scrollPending_ = false;
  finish();
}

void Console::moveTo(Cell cell) {
  // A session's display is at least 80 columns wide, so every cell is on it.
  cursor_ = {cell.row(), cell.column()};
  scrollPending_ = false;
  finish();
}

void Console::printText(const Text& text) {
  const auto length = static_cast<int>(text.size());
  if (length <= width_ && cursor_.column + length - 1 > width_) newLine();
  showBytes(text);
  finish();
}

void Console::printNumber(float value) {
  printText(numberText(value));
}

void Console::nextZone() {
  // Output after a pending scroll starts at row 24, column 1, the start of a zone.
  doPendingScroll();
  const int column = cursor_.column;
  const int gap = kZoneWidth - (column - 1) % kZoneWidth;
  if (column + gap - 1 + kZoneWidth >= width_) {
    newLine();
  } else {
    for (int i = 0; i < gap; ++i) put(kBlank, i == gap - 1);
  }
  finish();
}

void Console::endLine() {
  newLine();
  finish();
}

// --- input ---

std::uint8_t Console::readKey() {
  const Key key = takeKey();
  finish();
  return key.character;
}

bool Console::keyWaiting() {
  if (!lookAhead_) lookAhead_ = keyboard_.pollKey();
  finish();
  return lookAhead_.has_value();
}

long double Console::inputNumber(const Text& prompt) {
  showBytes(prompt + "? ");
  const Text entry = lineEntry();
  newLine();
  finish();
  return numericValue(entry);
}

Text Console::inputLine(const Text& prompt) {
  showBytes(prompt);
  Text entry = lineEntry();
  newLine();
  finish();
  return entry;
}

// --- the model read back ---

std::uint8_t Console::cell(int row, int column) const {
  return cells_[indexOf(row, column)];
}

Text Console::rowText(int row) const {
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
  return Text(first, first + width_);
}

// --- private ---

std::size_t Console::indexOf(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > width_) {
    throw std::out_of_range("console cell outside the screen");
  }
  return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
}

void Console::put(std::uint8_t byte, bool lastOfText) {
  doPendingScroll();
  cells_[indexOf(cursor_.row, cursor_.column)] = byte;
  display_.putCell(cursor_.row, cursor_.column, byte);
  if (++cursor_.column <= width_) return;
  if (cursor_.row < kScrollRows) {
    cursor_ = {cursor_.row + 1, 1};
  } else if (lastOfText) {
    // Scrolling now would leave a blank row under a text that just filled the screen.
    scrollPending_ = true;
    cursor_ = {kScrollRows, 0};
  } else {
    scroll();
    cursor_ = {kScrollRows, 1};
  }
}

void Console::scroll() {
  const auto rowStart = [this](int row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
  };
  std::copy(rowStart(2), rowStart(kScrollRows) + width_, rowStart(1));
  std::fill(rowStart(kScrollRows), rowStart(kScrollRows) + width_, kBlank);
  display_.scrollUp();
}

void Console::doPendingScroll() {
  if (!scrollPending_) return;
  scroll();
  scrollPending_ = false;
  cursor_ = {kScrollRows, 1};
}

void Console::newLine() {
  doPendingScroll();
  if (cursor_.row >= kScrollRows) {
    scroll();
    cursor_ = {kScrollRows, 1};
  } else {
    cursor_ = {cursor_.row + 1, 1};
  }
}

void Console::showBytes(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) put(byteAt(text, i), i + 1 == text.size());
}

void Console::eraseBack() {
  if (scrollPending_) {
    // The last byte stands in the last cell of row 24.
    scrollPending_ = false;
    cursor_ = {kScrollRows, width_};
  } else if (cursor_.column > 1) {
    --cursor_.column;
  } else if (cursor_.row > 1) {
    cursor_ = {cursor_.row - 1, width_};
  }
  cells_[indexOf(cursor_.row, cursor_.column)] = kBlank;
  display_.putCell(cursor_.row, cursor_.column, kBlank);
}

Key Console::takeKey() {
  if (lookAhead_) {
    const Key key = *lookAhead_;
    lookAhead_.reset();
    return key;
  }
  return keyboard_.waitKey();
}

Text Console::lineEntry() {
  const bool wasVisible = cursorVisible_;
  setVisible(true);
  Text entry;
  try {
    for (;;) {
      finish();  // the echo and the cursor are on the screen before the next wait
      const Key key = takeKey();
      if (key.character == keys::kEnter) break;
      if (erasesOne(key)) {
        if (!entry.empty()) {
          entry.pop_back();
          eraseBack();
        }
      } else if (key.character == keys::kEscape) {
        for (; !entry.empty(); entry.pop_back()) eraseBack();
      } else if (entry.size() < static_cast<std::size_t>(kMaxEntry)) {
        entry.push_back(static_cast<char>(key.character));
        put(key.character, true);
      }
    }
  } catch (...) {
    setVisible(wasVisible);
    throw;
  }
  setVisible(wasVisible);
  return entry;
}

void Console::setVisible(bool visible) {
  cursorVisible_ = visible;
  display_.setCursorVisible(visible);
}

void Console::syncCursor() {
  if (scrollPending_) {
    display_.setCursor(kScrollRows, width_);
  } else {
    display_.setCursor(cursor_.row, cursor_.column);
  }
}

void Console::finish() {
  syncCursor();
  display_.flush();
}

// --- key readiness ---

int Console::KeyReadiness::wakeDescriptor() const {
  return console_.keyboard_.readiness().wakeDescriptor();
}

void Console::KeyReadiness::clearWake() {
  console_.keyboard_.readiness().clearWake();
}

int Console::KeyReadiness::maxSleepMs() {
  return console_.keyboard_.readiness().maxSleepMs();
}

}  // namespace vorlix
