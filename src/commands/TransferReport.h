#pragma once
// The texts a command shows about its transfer: the progress line ("sent 4,096 of 10,964
// bytes (37%), 1,065 B/s, 6 s left") and the summary ("sent 10,964 bytes in 10.3 s
// (1,065 B/s), 4 pauses"; "received 10,965 bytes in 5.8 s (1,892 B/s)"). Counts are grouped
// by thousands with commas, rates are whole bytes a second over the time the bytes took. A
// rate over less than a second says nothing (a few bytes handed to a driver's buffer at once,
// one read of bytes that came together), so none is given then; and none is above what the
// line carries.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/CommandOptions.h"

namespace vorlix {

// 10964 as "10,964".
std::string groupedNumber(std::int64_t value);

struct TransferFigures {
  CommandKind kind = CommandKind::Send;
  std::int64_t bytes = 0;
  std::optional<std::int64_t> total;  // send: the file's length, when known
  std::chrono::nanoseconds elapsed{0};
  std::int64_t pauses = 0;               // send: the laptop's XOFFs
  bool held = false;                     // send: a hold that has lasted
  std::optional<std::int64_t> lineRate;  // the most bytes a second the line carries, when known
  std::optional<std::int64_t> written;   // receive: the bytes stored, when a write fell short
};

// Rates are shown from this much time on.
inline constexpr std::chrono::nanoseconds kShortestRatedTime = std::chrono::seconds(1);

// Whole bytes a second; 0 before any time has passed.
std::int64_t bytesPerSecond(std::int64_t bytes, std::chrono::nanoseconds elapsed);
// The rate to show: none below kShortestRatedTime, and at most the line rate.
std::optional<std::int64_t> shownRate(const TransferFigures& figures);

std::string progressText(const TransferFigures& figures);

// ClosedAfterEnd: a receive whose line closed after the laptop's byte 26, the file whole.
enum class TransferEnd { Done, ClosedAfterEnd, Stopped, Failed };

// The summary, without a line end; a transfer cut short says how.
std::string summaryText(const TransferFigures& figures, TransferEnd end);

}  // namespace vorlix
