#pragma once
// Send to the laptop: choose an existing file (a tokenised BASIC program goes as its listing, see
// ProgramListing.h, and one that does not parse stops the send before the transfer screen with 54),
// show the transfer screen, wait for a key, then write the file in chunks of 24 bytes through the
// send's one writer (FlowSender): before every byte what the laptop sent is taken, its XOFF holds
// the line until XON, and the bytes are paced to what the laptop absorbs. A hold of 2 s or more is
// shown on row 24 until its XON. At the end ask whether to send the end-of-file byte 26 (which
// obeys XOFF too), then wait (at most 3 s, or until a key) for the laptop to release its last XOFF,
// so that its late XON stays out of the next transfer. Ends with CloseAll; the caller restarts the
// program. Failures: the chooser's, the file's (Binary open, read, listing), the link's (57, 69; 57
// also when the device went away during a write or a wait). The waits run on the clock the
// services make (Services::makeClock).
#include "core/ControlBytes.h"
#include "transfers/TransferContext.h"

namespace vorlix {

inline constexpr int kChunkSize = 24;

void sendTransfer(TransferContext& context);

}  // namespace vorlix
