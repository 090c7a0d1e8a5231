#pragma once
// Send to the laptop: choose an existing file, show the transfer screen, wait for a key, then
// write the file in chunks of 24 bytes; before each chunk drain what the laptop sent and, on
// XOFF, wait for XON. At the end ask whether to send the end-of-file byte 26. Ends with
// CloseAll; the caller restarts the program. Failures: the chooser's, the file's (Binary open,
// read), the link's (57, 69; 57 also when the device went away during a write).
#include "core/ControlBytes.h"
#include "transfers/TransferContext.h"

namespace vorlix {

inline constexpr int kChunkSize = 24;

void sendTransfer(TransferContext& context);

}  // namespace vorlix
