#pragma once
// The link-specification reader: "COMn:speed,parity,data,stop[,option...]" in any case.
// Failure 64 on the first field or option that is not accepted.
#include "core/Text.h"
#include "serial/LinkSettings.h"

namespace vorlix {

// The port digit of the first five characters ("COM1:" to "COM4:"); Failure 64 otherwise.
int linkPortNumber(const Text& spec);
// The whole text read into settings (the port included); Failure 64 on a fault.
LinkSettings readLinkSpec(const Text& spec);

}  // namespace vorlix
