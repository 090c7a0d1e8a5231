#pragma once
// Receive from the laptop: choose the target (append, overwrite or quit for an existing one),
// show the transfer screen, then store every byte from the link until a key is waiting,
// pausing the laptop with XOFF and XON around each 1024-byte block write. Ends with CloseAll;
// the caller restarts the program. Failures: the chooser's, the file's (Output/Append open,
// write: 61 on a short write), the link's (57, 69). When the link fails or the program is told
// to stop, the bytes taken from the link and those still waiting there are written to the file
// first (BlockReceiver::saveAfterFault). A new file that got no byte stays, empty: the full
// screen shows it among the files next time, where the user chooses again.
#include "core/ControlBytes.h"
#include "transfers/LaptopLine.h"
#include "transfers/TransferContext.h"

namespace vorlix {

void receiveTransfer(TransferContext& context);

}  // namespace vorlix
