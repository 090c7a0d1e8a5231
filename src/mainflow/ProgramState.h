#pragma once
// The program-wide values: settled by start-up, read by the menu and the transfers. Start-up
// resets all of them at every start of the cycle.
#include <cstdint>

#include "core/Text.h"
#include "transfers/TransferContext.h"

namespace vorlix {

struct ProgramState {
  Text commandTail;
  std::int16_t portNumber = 0;
  Text speedText;
  Text laptopParams;
  Text linkSpec;
  TransferState transfer;
  TraceTarget trace;  // VORLIX_TRACE: kept, as the command tail is
  std::optional<std::chrono::milliseconds> xoffLatency;  // VORLIX_LATENCY: kept too

  // Everything back to 0 and empty, except the command tail the program was started with.
  void reset() {
    portNumber = 0;
    speedText.clear();
    laptopParams.clear();
    linkSpec.clear();
    transfer.reset();
  }
};

}  // namespace vorlix
