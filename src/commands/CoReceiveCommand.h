#pragma once
// `vorlix receive --co NAME FILE.CO`: the laptop's NAME.CO into FILE.CO. An existing FILE, or
// a NAME the laptop cannot have, is refused before the port opens. The dumper goes as a plain
// send (the user LOADs it from COM:), the user types RUN, and the dumper sends the file's
// header and bytes in checked lines; every line and the total are checked, and FILE.CO is
// written only once all are good and its header agrees with its bytes. A name the laptop
// lacks fails with 53; a bad line, a wrong total or a BASIC error with a message. A write that
// fails leaves FILE.CO empty. Failures give CommandOutcome::Failed; a stop Stopped.
#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"

namespace vorlix {

CommandOutcome coReceiveCommand(const TransferOptions& options, CommandServices& services);

}  // namespace vorlix
