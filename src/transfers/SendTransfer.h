#pragma once
// Send to the laptop: choose an existing file, show the transfer screen, wait for a key, then
// write the file in chunks of 24 bytes; before each chunk drain what the laptop sent and, on
// XOFF, wait for XON. Within a chunk the laptop's XOFF holds the line between any two bytes,
// and the bytes are paced to what the laptop absorbs. At the end ask whether to send the
// end-of-file byte 26, then wait (at most 3 s, or until a key) for the laptop to release its
// last XOFF, so that its late XON stays out of the next transfer. Ends with CloseAll; the
// caller restarts the program. Failures: the chooser's, the file's (Binary open,
// read), the link's (57, 69; 57 also when the device went away during a write).
#include "core/ControlBytes.h"
#include "transfers/TransferContext.h"

namespace vorlix {

inline constexpr int kChunkSize = 24;

void sendTransfer(TransferContext& context);

}  // namespace vorlix
