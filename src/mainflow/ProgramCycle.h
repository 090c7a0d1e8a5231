#pragma once
// The program cycle: start-up, the link opened as channel 1, the menu, a transfer, and round
// again; it returns when the user quits, after the failure stop, or after a stop request
// (every channel closed in each case; after a stop the rows from the one where the shell will
// go on are blanked). The exit code is always 0.
#include "mainflow/ProgramState.h"
#include "serial/PortDriver.h"
#include "transfers/TransferContext.h"

namespace vorlix {

enum class ProgramEnd { Quit, FailureStop, StopRequest };

ProgramEnd programCycle(Services& services, PortDriver& driver, ProgramState& state);

}  // namespace vorlix
