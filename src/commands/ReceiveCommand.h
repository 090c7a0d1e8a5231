#pragma once
// `vorlix receive`: every byte from the line into FILE (or standard output) as the full
// screen's receive stores them: the byte 26 kept, the laptop paused with XOFF and XON around
// each 1024-byte write, the rest written at the end. It ends as ReceiveEnd says, or when the
// line closes after the laptop's 26 (a whole file, told as such). An existing
// FILE is refused without --append; --append adds at the old end mark as "A" does. The port is
// opened before the file, so that a missing port leaves no empty file behind. On a stop, and
// on a failure of the line, the bytes taken are written first. Failures are told on standard
// error and give CommandOutcome::Failed; a stop ends it cleanly (Stopped).
#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"

namespace vorlix {

CommandOutcome receiveCommand(const TransferOptions& options, CommandServices& services);

}  // namespace vorlix
