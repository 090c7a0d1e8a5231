#pragma once
// What the program cycle hands down to the file chooser and the transfers: the services they
// work with (the screen and keys, the open channels, the disk, the directory search, the waiter
// that also sees a stop request, and the maker of the clock a link's waits run on), the
// program-wide values they share, which start-up resets, and the laptop's parameter text.
#include <array>
#include <chrono>
#include <optional>

#include "console/Console.h"
#include "core/ChannelList.h"
#include "core/Readiness.h"
#include "core/Text.h"
#include "diskfiles/DirectorySearch.h"
#include "diskfiles/DiskFiles.h"
#include "serial/LinkClock.h"
#include "transfers/SendTraceLog.h"

namespace vorlix {

inline constexpr int kLinkChannel = 1;
inline constexpr int kFileChannel = 2;

struct Services {
  Console& console;
  ChannelList& channels;
  DiskFiles& files;
  DirectorySearch& search;
  ReadyWaiter& waiter;
  LinkClockMaker makeClock;
};

struct TransferState {
  static constexpr int kListSize = 101;  // 100 names and the end marker

  Text modeName;
  Text functionKeyDigit;
  Text fileSpec;
  int fileExists = 0;
  std::array<Text, kListSize> fileList;
  int listCount = 0;
  Text transferBuffer;
  float byteCount = 0;

  void reset() { *this = TransferState(); }
};

struct TransferContext : Services {
  TransferState& state;
  const Text& laptopParams;
  const TraceTarget* trace = nullptr;  // where each send's trace goes, if anywhere
  // How late the line passes the laptop's XOFF on, for each send's pace, as the user gave it
  // (none: as the port tells, or the slowest adapter's).
  std::optional<std::chrono::milliseconds> xoffLatency = std::nullopt;
};

}  // namespace vorlix
