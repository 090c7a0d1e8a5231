#pragma once
// What the full-screen send puts on the line in place of the file open on kFileChannel, when
// that file is a tokenised BASIC program: its listing, which BASIC's LOAD from COM: reads (the
// program's own bytes would load as garbage). The file is read whole only when its first two
// bytes may begin such a program and it is no longer than one can be; any other file is left
// at its start, for the send to read as ever; so is one that looks tokenised but does not parse
// (`vorlix send` refuses it; the full screen has no --raw to offer). Every failure (the file's
// reads) carries CallSite::SendListProgram.
#include <optional>

#include "transfers/TransferContext.h"

namespace vorlix {

std::optional<Text> programListing(TransferContext& context);

}  // namespace vorlix
