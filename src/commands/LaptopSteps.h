#pragma once
// What a command tells, once, before it waits: where the transfer goes and what to do on the
// laptop, with the function key, the BASIC statement and the parameter text for a Model 100
// and for a Tandy 200, as the transfer screen tells them.
#include <string>

#include "commands/CommandOptions.h"

namespace vorlix {

// Lines for standard error, each with its line end; `port` says which port, e.g.
// "COM1 (/dev/ttyUSB0)".
std::string laptopSteps(const TransferOptions& options, const std::string& port);

}  // namespace vorlix
