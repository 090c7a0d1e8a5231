#pragma once
// `vorlix send --co FILE.CO`: a machine-code program to the laptop, which has only BASIC. The
// file is read and checked first (its header, and that it fits beside the loader on the
// model), so that a refusal puts nothing on the line. Then the loader goes as a plain send
// (the user LOADs it from COM:), the user types RUN, the loader answers R, and the program
// follows in checked lines through the send's one writer; the laptop's replies are looked at
// before every slice. The run is done once the loader says it saved NAME.CO; a line it found
// wrong, a wrong total, no room or a BASIC error end it with a message and CommandOutcome::
// Failed, nothing saved.
#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"

namespace vorlix {

CommandOutcome coSendCommand(const TransferOptions& options, CommandServices& services);

}  // namespace vorlix
