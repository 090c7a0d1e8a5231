#pragma once
// The file chooser: lists the files matching a pattern (first "*.*") in print zones, asks for a
// name, lists again for patterns, and leaves the chosen name (upper-cased) in fileSpec with
// fileExists. An empty answer closes every channel and asks for a restart.
// Failures: those of the directory search (76, 68, 57 ...) and of CloseAll.
#include "transfers/TransferContext.h"

namespace vorlix {

enum class ChooserResult { Chosen, Restart };

ChooserResult fileChooser(TransferContext& context);

// The byte-order sort of the listing: unsigned bytes over the common length, shorter first.
void sortNames(std::array<Text, TransferState::kListSize>& list, int count);

}  // namespace vorlix
