#pragma once
// What the program cycle and every transfer work with: the screen and keys, the open channels,
// the disk, the directory search, and the waiter that also sees a stop request.
#include "console/Console.h"
#include "core/ChannelList.h"
#include "core/Readiness.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"

namespace vorlix {

struct Services {
  Console& console;
  ChannelList& channels;
  DiskFiles& files;
  DirectorySearch& search;
  ReadyWaiter& waiter;
};

}  // namespace vorlix
