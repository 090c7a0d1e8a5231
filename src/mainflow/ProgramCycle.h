#pragma once
// The program cycle: start-up, the link opened as channel 1, the menu, a transfer, and round
// again; it returns when the user quits, after the failure stop, or after a stop request
// (every channel closed in each case). The exit code is always 0.
#include "console/Console.h"
#include "core/ChannelList.h"
#include "core/Readiness.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"
#include "mainflow/ProgramState.h"
#include "serial/PortDriver.h"

namespace vorlix {

struct Services {
  Console& console;
  ChannelList& channels;
  PortDriver& driver;
  DiskFiles& files;
  DirectorySearch& search;
  ReadyWaiter& waiter;
};

enum class ProgramEnd { Quit, FailureStop, StopRequest };

ProgramEnd programCycle(Services& services, ProgramState& state);

}  // namespace vorlix
