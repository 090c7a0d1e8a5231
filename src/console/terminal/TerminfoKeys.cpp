/*
 * Loads the terminal's terminfo entry, looks up each listed capability by name and adds its byte
 * sequence to the table under the matching key. The entry is released before returning, and the
 * result is the table's growth, so a sequence that does not enlarge it is not counted.
 */
#include "console/terminal/TerminfoKeys.h"

#include <curses.h>
#include <term.h>

namespace vorlix {

namespace {

struct Capability {
  const char* name;
  KeyName key;
};

constexpr Capability kCapabilities[] = {
    {"kcuu1", KeyName::Up},     {"kcud1", KeyName::Down},   {"kcub1", KeyName::Left},
    {"kcuf1", KeyName::Right},  {"khome", KeyName::Home},   {"kend", KeyName::End},
    {"kpp", KeyName::PageUp},   {"knp", KeyName::PageDown}, {"kich1", KeyName::Insert},
    {"kdch1", KeyName::Delete}, {"kcbt", KeyName::BackTab}, {"kf1", KeyName::F1},
    {"kf2", KeyName::F2},       {"kf3", KeyName::F3},       {"kf4", KeyName::F4},
    {"kf5", KeyName::F5},       {"kf6", KeyName::F6},       {"kf7", KeyName::F7},
    {"kf8", KeyName::F8},       {"kf9", KeyName::F9},       {"kf10", KeyName::F10},
    {"kf11", KeyName::F11},     {"kf12", KeyName::F12},
};

}  // namespace

int addTerminfoKeys(KeyTable& table, int outputFd) {
  int status = 0;
  // With a status pointer setupterm reports a missing entry instead of printing and exiting.
  if (setupterm(nullptr, outputFd, &status) != OK || status != 1) return 0;
  std::size_t before = table.size();
  for (const Capability& c : kCapabilities) {
    char* sequence = tigetstr(c.name);
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is not a string
    // capability.
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    table.add(sequence, c.key);
  }
  // Detached first, so the library keeps no pointer to the freed entry.
  TERMINAL* entry = set_curterm(nullptr);
  del_curterm(entry);
  return static_cast<int>(table.size() - before);
}

}  // namespace vorlix
