#pragma once
// Adds the key sequences that the terminfo entry of $TERM knows to a key table (the cursor
// keys, Home, End, Page Up/Down, Insert, Delete, Shift-Tab, F1-F12). Nothing is added when
// there is no entry; the built-in sequences keep their meaning.
#include "console/terminal/KeyTable.h"

namespace vorlix {

// `outputFd` is the terminal the entry is for. Returns how many sequences were new.
int addTerminfoKeys(KeyTable& table, int outputFd);

}  // namespace vorlix
