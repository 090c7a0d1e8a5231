#pragma once
// Start-up: resets the program state and the key look-ahead, reads the command tail, asks for
// the COM port when the tail gives none from 1 to 4, and settles portNumber, speedText,
// laptopParams and linkSpec. Cannot fail.
#include <string>
#include <vector>

#include "console/Console.h"
#include "mainflow/ProgramState.h"

namespace vorlix {

// The command tail from the program's arguments: joined with single blanks, leading blanks
// removed.
Text commandTail(const std::vector<std::string>& arguments);

void startUp(ProgramState& state, Console& console);

}  // namespace vorlix
