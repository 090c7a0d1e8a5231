/*
 * Turns what a terminal sends for its special keys into the key codes of a PC keyboard. A KeyTable
 * starts with the built-in escape sequences, can take more through add(), and find() gives the
 * KeyMeaning of an exact sequence. pcKey() then turns that meaning into a Key: a character byte
 * with scan code 0, or byte 0 with a scan code picked from kScanCodes by the modifiers. altKey()
 * works apart from the table and computes its codes from a character's place in a keyboard row.
 */
#include "console/terminal/KeyTable.h"

#include <array>

namespace vorlix {

namespace {

// One row per KeyName, one column for each modifier that can decide the code: Up with Ctrl is 141,
// for instance. The rows must stay in the order of the enum, because pcKey() uses the enum's value
// as the index.
struct ScanCodes {
  std::uint8_t plain, shift, control, alt;
};

// The enhanced PC keyboard's codes, indexed by KeyName.
constexpr std::array<ScanCodes, 23> kScanCodes = {{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PageUp
    {81, 81, 118, 161},    // PageDown
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 148, 165},    // BackTab (Shift-Tab)
}};

struct BuiltIn {
  const char* sequence;
  KeyName name;
  Modifiers modifiers = {};
  std::uint8_t character = 0;
};

constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kControl{false, false, true};

// find() takes the first match, so a sequence listed twice here would only ever give its earlier
// meaning.
const BuiltIn kBuiltIns[] = {
    // Cursor keys: normal and application (keypad) mode.
    {"\x1b[A", KeyName::Up},
    {"\x1bOA", KeyName::Up},
    {"\x1b[B", KeyName::Down},
    {"\x1bOB", KeyName::Down},
    {"\x1b[C", KeyName::Right},
    {"\x1bOC", KeyName::Right},
    {"\x1b[D", KeyName::Left},
    {"\x1bOD", KeyName::Left},
    // Home and End: xterm, VT220 / Linux console / tmux / screen, rxvt.
    {"\x1b[H", KeyName::Home},
    {"\x1bOH", KeyName::Home},
    {"\x1b[1~", KeyName::Home},
    {"\x1b[7~", KeyName::Home},
    {"\x1b[F", KeyName::End},
    {"\x1bOF", KeyName::End},
    {"\x1b[4~", KeyName::End},
    {"\x1b[8~", KeyName::End},
    {"\x1b[2~", KeyName::Insert},
    {"\x1b[3~", KeyName::Delete},
    {"\x1b[5~", KeyName::PageUp},
    {"\x1b[6~", KeyName::PageDown},
    // F1-F4: xterm/VT100 (SS3, and CSI when modified), rxvt, the Linux console.
    {"\x1bOP", KeyName::F1},
    {"\x1b[P", KeyName::F1},
    {"\x1b[11~", KeyName::F1},
    {"\x1b[[A", KeyName::F1},
    {"\x1bOQ", KeyName::F2},
    {"\x1b[Q", KeyName::F2},
    {"\x1b[12~", KeyName::F2},
    {"\x1b[[B", KeyName::F2},
    {"\x1bOR", KeyName::F3},
    {"\x1b[R", KeyName::F3},
    {"\x1b[13~", KeyName::F3},
    {"\x1b[[C", KeyName::F3},
    {"\x1bOS", KeyName::F4},
    {"\x1b[S", KeyName::F4},
    {"\x1b[14~", KeyName::F4},
    {"\x1b[[D", KeyName::F4},
    {"\x1b[15~", KeyName::F5},
    {"\x1b[[E", KeyName::F5},
    {"\x1b[17~", KeyName::F6},
    {"\x1b[18~", KeyName::F7},
    {"\x1b[19~", KeyName::F8},
    {"\x1b[20~", KeyName::F9},
    {"\x1b[21~", KeyName::F10},
    {"\x1b[23~", KeyName::F11},
    {"\x1b[24~", KeyName::F12},
    // VT220's F13-F20, which the Linux console sends for Shift-F3 to Shift-F10.
    {"\x1b[25~", KeyName::F3, kShift},
    {"\x1b[26~", KeyName::F4, kShift},
    {"\x1b[28~", KeyName::F5, kShift},
    {"\x1b[29~", KeyName::F6, kShift},
    {"\x1b[31~", KeyName::F7, kShift},
    {"\x1b[32~", KeyName::F8, kShift},
    {"\x1b[33~", KeyName::F9, kShift},
    {"\x1b[34~", KeyName::F10, kShift},
    {"\x1b[Z", KeyName::BackTab},
    // rxvt's Shift and Ctrl cursor keys.
    {"\x1b[a", KeyName::Up, kShift},
    {"\x1b[b", KeyName::Down, kShift},
    {"\x1b[c", KeyName::Right, kShift},
    {"\x1b[d", KeyName::Left, kShift},
    {"\x1bOa", KeyName::Up, kControl},
    {"\x1bOb", KeyName::Down, kControl},
    {"\x1bOc", KeyName::Right, kControl},
    {"\x1bOd", KeyName::Left, kControl},
    // The numeric keypad in application mode gives its characters.
    {"\x1bOM", KeyName::Character, {}, 13},
    {"\x1bOX", KeyName::Character, {}, '='},
    {"\x1bOj", KeyName::Character, {}, '*'},
    {"\x1bOk", KeyName::Character, {}, '+'},
    {"\x1bOl", KeyName::Character, {}, ','},
    {"\x1bOm", KeyName::Character, {}, '-'},
    {"\x1bOn", KeyName::Character, {}, '.'},
    {"\x1bOo", KeyName::Character, {}, '/'},
    {"\x1bOp", KeyName::Character, {}, '0'},
    {"\x1bOq", KeyName::Character, {}, '1'},
    {"\x1bOr", KeyName::Character, {}, '2'},
    {"\x1bOs", KeyName::Character, {}, '3'},
    {"\x1bOt", KeyName::Character, {}, '4'},
    {"\x1bOu", KeyName::Character, {}, '5'},
    {"\x1bOv", KeyName::Character, {}, '6'},
    {"\x1bOw", KeyName::Character, {}, '7'},
    {"\x1bOx", KeyName::Character, {}, '8'},
    {"\x1bOy", KeyName::Character, {}, '9'},
};

// The PC's Alt codes of the main keyboard's rows.
constexpr std::string_view kAltRows[] = {"QWERTYUIOP[]", "ASDFGHJKL;'`", "\\ZXCVBNM,./"};
// The code of the first key in the row of the same index in kAltRows. G is at place 4 of the
// second row, so Alt-G gives 30 + 4 = 34.
constexpr std::uint8_t kAltRowStart[] = {16, 30, 43};

}  // namespace

Modifiers Modifiers::fromParameter(int parameter) {
  // The parameter is one more than its bits: 5 gives bits 4, which is Ctrl alone, and 6 gives bits
  // 5, Shift with Ctrl. Anything below 2 means no modifiers.
  int bits = parameter > 1 ? parameter - 1 : 0;
  // Bit 8 is xterm's Meta, which counts as Alt here.
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

Key pcKey(KeyName name, Modifiers modifiers) {
  // The name must not be KeyName::Character: its value is 23, one past the last row. The overload
  // for a KeyMeaning handles that case before it calls this one.
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(name)];
  std::uint8_t scan = codes.plain;
  if (modifiers.control) {
    scan = codes.control;
  } else if (modifiers.alt) {
    scan = codes.alt;
  } else if (modifiers.shift) {
    scan = codes.shift;
  }
  return Key{0, scan};
}

Key pcKey(const KeyMeaning& meaning) {
  if (meaning.name == KeyName::Character) return Key{meaning.character, 0};
  return pcKey(meaning.name, meaning.modifiers);
}

std::optional<Key> altKey(std::uint8_t character) {
  std::uint8_t c = character;
  // Folding to upper case first lets the rows hold each letter once.
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  // 1 to 9 give 120 to 128. Zero comes after nine on the keyboard and so takes 129 below, outside
  // this formula.
  if (c >= '1' && c <= '9') return Key{0, static_cast<std::uint8_t>(120 + (c - '1'))};
  if (c == '0') return Key{0, 129};
  if (c == '-') return Key{0, 130};
  if (c == '=') return Key{0, 131};
  for (std::size_t row = 0; row < 3; ++row) {
    std::size_t at = kAltRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) {
      return Key{0, static_cast<std::uint8_t>(kAltRowStart[row] + at)};
    }
  }
  return std::nullopt;
}

KeyTable::KeyTable() {
  for (const BuiltIn& b : kBuiltIns) {
    entries_.push_back(Entry{b.sequence, KeyMeaning{b.name, b.modifiers, b.character}});
  }
}

void KeyTable::add(std::string_view sequence, KeyName name) {
  // A sequence that is too short, lacks the ESC or is already known is dropped without a word. The
  // constructor has put the built-in ones in by now, so a later addition cannot change their
  // meaning.
  if (sequence.size() < 2 || sequence[0] != '\x1b' || find(sequence)) return;
  entries_.push_back(Entry{std::string(sequence), KeyMeaning{name, {}, 0}});
}

std::optional<KeyMeaning> KeyTable::find(std::string_view sequence) const {
  // Whole sequences are compared, so the beginning of a known one, such as ESC [ 1, finds nothing.
  for (const Entry& e : entries_) {
    if (e.sequence == sequence) return e.meaning;
  }
  return std::nullopt;
}

}  // namespace vorlix
