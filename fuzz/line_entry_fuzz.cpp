// Fuzzes the console's line entry (inputLine and inputNumber) with random keys on a fake
// display. Input: a width choice, the start cursor, then entries, each with an optional cursor
// move, a prompt, the kind of entry and its keys (editing keys, keys without a character,
// characters with any scan code); every entry's keys end with Enter, and an Enter among them
// ends one entry and starts the next with the same prompt. A small model of the editor gives
// the expected entry. At every flush the display must show the model's cells on the rows that
// changed (all rows after each entry) with row 25 untouched, the cursor on the grid; at every wait
// the cursor is visible and the screen ends in the prompt and the entry so far; the result is the
// expected entry, at most 255 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "FuzzSupport.h"
#include "ScreenCheck.h"
#include "console/Console.h"
#include "console/FakeKeyboard.h"
#include "console/NumericValue.h"

namespace {

using vorlix::Console;
using vorlix::Key;
using vorlix::Position;
using vorlix::Text;
using vorlix::fuzz::checkCells;
using vorlix::fuzz::checkRow;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;
using vorlix::fuzz::TrackingDisplay;
using vorlix::testsupport::FakeKeyboard;
namespace testKeys = vorlix::testsupport::testKeys;

constexpr int kMaxEntries = 12;
constexpr std::size_t kMaxEntry = 255;
constexpr char kRow25Marker[] = "ROW 25 STAYS ";

int chooseWidth(FuzzInput& in) {
  switch (in.byte() % 4) {
    case 0:
      return 40;
    case 1:
      return in.inRange(1, 80);
    default:
      return 80;
  }
}

Key chooseKey(FuzzInput& in) {
  switch (in.byte() % 8) {
    case 0:
      return testKeys::kBackspace;
    case 1:
      return testKeys::kLeft;
    case 2:
      return testKeys::kEscape;
    case 3:
      return Key{0, in.byte()};  // a cursor or function key, or by chance the Left arrow
    case 4: {
      const std::uint8_t character = in.byte();
      return Key{character, in.byte()};  // any pair, Enter, Esc and Backspace included
    }
    default:
      return Key{in.byte(), 0};
  }
}

// The editor's rules: Enter ends, Backspace and Left erase one, Esc erases all, anything else
// is stored while there is room.
struct EntryModel {
  Text entry;
  bool ended = false;

  void apply(Key key) {
    if (key.character == vorlix::keys::kEnter) {
      ended = true;
    } else if (key.character == vorlix::keys::kBackspace ||
               (key.character == 0 && key.scanCode == vorlix::keys::kLeftScan)) {
      if (!entry.empty()) entry.pop_back();
    } else if (key.character == vorlix::keys::kEscape) {
      entry.clear();
    } else if (entry.size() < kMaxEntry) {
      entry.push_back(static_cast<char>(key.character));
    }
  }
};

class EntryRun {
 public:
  EntryRun(int width, Position start) : display_(width, start), console_(prepared(), keyboard_) {
    display_.onFlush = [this] { checkScreen(); };
    keyboard_.beforeWait = [this] { atWait(); };
  }

  void entry(FuzzInput& in) {
    const std::uint8_t flags = in.byte();
    if ((flags & 1) != 0) {
      console_.moveCursor(in.inRange(1, Console::kScrollRows), in.inRange(1, console_.width()));
    }
    const bool number = (flags & 2) != 0;
    const Text prompt = in.text(100);
    shownPrompt_ = number ? prompt + "? " : prompt;
    for (int keys = in.inRange(0, 400); keys > 0 && !in.empty(); --keys) type(chooseKey(in));
    type(testKeys::kEnter);

    while (keyboard_.queued() > 0) {
      const bool visibleBefore = console_.cursorVisible();
      model_ = EntryModel{};
      waitsInEntry_ = 0;
      if (number) {
        const long double value = console_.inputNumber(prompt);
        takeKey();  // the Enter
        require(value == vorlix::numericValue(model_.entry), "inputNumber reads the entry");
      } else {
        const Text got = console_.inputLine(prompt);
        takeKey();
        require(got == model_.entry, "inputLine returns the entry as edited");
        require(got.size() <= kMaxEntry, "an entry holds at most 255 bytes");
      }
      require(model_.ended, "an entry ends with Enter");
      checkCells(console_, display_, Console::kScrollRows);
      checkRow25();
      require(!console_.scrollPending() && console_.cursor().column == 1,
              "after an entry the cursor starts the next row");
      require(console_.cursorVisible() == visibleBefore && display_.cursorVisible == visibleBefore,
              "the cursor's visibility is put back after an entry");
    }
  }

 private:
  TrackingDisplay& prepared() {
    for (int column = 1; column <= display_.width(); ++column) {
      const std::size_t at = static_cast<std::size_t>(column - 1) % (sizeof kRow25Marker - 1);
      display_.putCell(Console::kRows, column, static_cast<std::uint8_t>(kRow25Marker[at]));
    }
    row25_ = display_.rowText(Console::kRows);
    return display_;
  }

  void type(Key key) {
    keyboard_.push(key);
    typed_.push_back(key);
  }
  void takeKey() {
    require(!typed_.empty(), "the console reads no more keys than were typed");
    model_.apply(typed_.front());
    typed_.pop_front();
  }

  void checkScreen() {
    const auto changed = display_.takeChangedRows();
    for (int row = 1; row <= Console::kScrollRows; ++row) {
      if (changed.test(static_cast<std::size_t>(row))) checkRow(console_, display_, row);
    }
    if (changed.test(Console::kRows)) checkRow25();
    vorlix::fuzz::checkCursor(console_, display_);
    require(console_.cursor().row <= Console::kScrollRows, "the cursor stays out of row 25");
  }

  void checkRow25() const {
    require(display_.rowText(Console::kRows) == row25_, "row 25 is never written");
    const Text blank(static_cast<std::size_t>(console_.width()), ' ');
    require(console_.rowText(Console::kRows) == blank, "the model's row 25 stays blank");
  }

  // The key read before this wait is applied to the model first.
  void atWait() {
    if (waitsInEntry_++ > 0) takeKey();
    require(display_.cursorVisible, "the cursor is visible while an entry waits for a key");
    checkEntryShown();
  }

  // The prompt and the entry stand in reading order right before the cursor, as far as they
  // are still on the screen.
  void checkEntryShown() const {
    const int width = console_.width();
    const Position cursor = console_.cursor();
    const std::size_t end =
        console_.scrollPending()
            ? static_cast<std::size_t>(Console::kScrollRows * width)
            : static_cast<std::size_t>((cursor.row - 1) * width + (cursor.column - 1));
    const Text expected = shownPrompt_ + model_.entry;
    const std::size_t count = std::min(expected.size(), end);
    for (std::size_t i = 1; i <= count; ++i) {
      const std::size_t at = end - i;
      const int row = static_cast<int>(at / static_cast<std::size_t>(width)) + 1;
      const int column = static_cast<int>(at % static_cast<std::size_t>(width)) + 1;
      require(
          console_.cell(row, column) == static_cast<std::uint8_t>(expected[expected.size() - i]),
          "the screen ends in the prompt and the entry");
    }
  }

  TrackingDisplay display_;
  FakeKeyboard keyboard_;
  Text row25_;
  Console console_;
  std::deque<Key> typed_;
  EntryModel model_;
  Text shownPrompt_;
  int waitsInEntry_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const int width = chooseWidth(in);
  const int row = in.inRange(1, Console::kRows);
  const int column = in.inRange(1, width);
  EntryRun run(width, Position{row, column});
  for (int entries = 0; entries < kMaxEntries && !in.empty(); ++entries) run.entry(in);
  return 0;
}
