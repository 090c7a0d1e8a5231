#pragma once
// The transfer screen: the transfer and file on row 10, the laptop's function key and the
// parameter text for both laptop models on rows 12 to 14, and the "Bytes:" label on row 20.
// The counter that the transfers keep current stands at row 20, column 29.
#include "console/Console.h"
#include "transfers/TransferContext.h"

namespace vorlix {

inline constexpr int kCounterRow = 20;
inline constexpr int kCounterColumn = 29;

void transferScreen(Console& console, const TransferState& state, const Text& laptopParams);

}  // namespace vorlix
