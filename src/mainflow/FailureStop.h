#pragma once
// The failure stop: "Error N at pgm-ctr: L" from column 1 of the row below the cursor, the
// rest of the screen after it blanked, then every channel closed (failures while closing are
// ignored). The caller then ends the program with exit code 0.
#include "console/Console.h"
#include "core/ChannelList.h"
#include "core/Failure.h"

namespace vorlix {

Text errorMessage(int number, int location);
void errorStop(Console& console, ChannelList& channels, const Failure& failure);

}  // namespace vorlix
