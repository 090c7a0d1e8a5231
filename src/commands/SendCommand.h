#pragma once
// `vorlix send`: FILE (or standard input) to the laptop through the send's one writer
// (FlowSender), with the full screen's flow control and pace, then the byte 26 unless the
// options or the file's own last byte say otherwise; then the laptop's last XOFF and XON
// waited out, as the full screen does. It starts at once: the laptop's load must be running.
// The file is opened before the port, so that a wrong name touches no port. Failures are told
// on standard error and give CommandOutcome::Failed; a stop ends it cleanly (Stopped).
#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"

namespace vorlix {

CommandOutcome sendCommand(const TransferOptions& options, CommandServices& services);

}  // namespace vorlix
