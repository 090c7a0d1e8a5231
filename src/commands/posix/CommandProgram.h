#pragma once
// `vorlix send` and `vorlix receive` as the program runs them: the signals that end them
// cleanly, the disk, the standard streams, and the port driver the program chooses, whose
// port lookup sees a device named with --port as COM1's. Returns the exit status.
#include <functional>
#include <memory>

#include "commands/CommandOptions.h"
#include "serial/PortDriver.h"
#include "serial/ports/PortLocator.h"

namespace vorlix {

// The driver for a port lookup through `environment` (VORLIX_COMn and the rest).
using DriverMaker = std::function<std::unique_ptr<PortDriver>(PortLocator::Environment)>;

int runTransferCommand(const TransferOptions& options, const DriverMaker& makeDriver);

}  // namespace vorlix
