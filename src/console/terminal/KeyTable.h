#pragma once
// The keys a terminal sends as escape sequences, and what the PC keyboard gives for them.
// One table holds every sequence understood (xterm, VT220, the Linux console, rxvt, tmux,
// screen); terminfo's sequences can be added at run time. A sequence with xterm's modifier
// parameter (ESC [ 1 ; 5 A) is looked up without it and the modifier picks the PC's Shift,
// Ctrl or Alt code of the key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Keyboard.h"

namespace vorlix {

enum class KeyName : std::uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BackTab,
  Character,  // a key that gives a character byte (keypad keys in application mode)
};

// Bits of xterm's modifier parameter less one.
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
  static Modifiers fromParameter(int parameter);
  bool operator==(const Modifiers&) const = default;
};

struct KeyMeaning {
  KeyName name = KeyName::Character;
  Modifiers modifiers;
  std::uint8_t character = 0;  // for KeyName::Character
};

// The PC key for a named key with modifiers: character byte 0 and the scan code (Ctrl takes
// precedence over Alt, Alt over Shift; Shift changes only the function keys and Tab).
Key pcKey(KeyName name, Modifiers modifiers);
Key pcKey(const KeyMeaning& meaning);
// Alt with a character key: the PC's Alt scan code (letters in either case, digits, - = [ ] ;
// ' ` \ , . /), nothing for other characters.
std::optional<Key> altKey(std::uint8_t character);

class KeyTable {
 public:
  // The built-in sequences.
  KeyTable();
  // Adds a sequence (one starting with ESC); a sequence already known keeps its meaning.
  void add(std::string_view sequence, KeyName name);
  std::optional<KeyMeaning> find(std::string_view sequence) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string sequence;
    KeyMeaning meaning;
  };
  std::vector<Entry> entries_;
};

}  // namespace vorlix
