#pragma once
// Everything a transfer works with, handed down by the program cycle.
#include "console/Console.h"
#include "core/ChannelList.h"
#include "core/Readiness.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"
#include "transfers/TransferState.h"

namespace vorlix {

inline constexpr int kLinkChannel = 1;
inline constexpr int kFileChannel = 2;

struct TransferContext {
  Console& console;
  ChannelList& channels;
  DiskFiles& files;
  DirectorySearch& search;
  ReadyWaiter& waiter;
  TransferState& state;
  const Text& laptopParams;
};

}  // namespace vorlix
