#pragma once
// `vorlix send`: FILE (or standard input) to the laptop through the send's one writer
// (FlowSender), with the full screen's flow control and pace, then the byte 26 unless the
// options or the file's own last byte say otherwise; then the laptop's last XOFF and XON
// waited out, as the full screen does. It starts at once: the laptop's load must be running.
// A tokenised BASIC program goes as its listing (see SendSource; --raw: as its bytes), and one
// that does not parse is refused, status 1, with where it breaks, before a byte goes out. The
// file is opened, and its first bytes read, before the port, so that a wrong name or such a
// program touches no port; standard input is read once the laptop's steps are told.
// Failures are told on standard error and give CommandOutcome::Failed; a stop ends it cleanly
// (Stopped).
#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"

namespace vorlix {

CommandOutcome sendCommand(const TransferOptions& options, CommandServices& services);

}  // namespace vorlix
