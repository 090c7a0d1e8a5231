#pragma once
// Everything a transfer works with, handed down by the program cycle: its services, and the
// state the transfers share.
#include "transfers/Services.h"
#include "transfers/TransferState.h"

namespace vorlix {

inline constexpr int kLinkChannel = 1;
inline constexpr int kFileChannel = 2;

struct TransferContext : Services {
  TransferState& state;
  const Text& laptopParams;
};

}  // namespace vorlix
