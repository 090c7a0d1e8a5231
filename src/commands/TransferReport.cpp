#include "commands/TransferReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlix {

namespace {

using std::chrono::nanoseconds;

constexpr double kNanosPerSecond = 1e9;

double seconds(nanoseconds elapsed) {
  return static_cast<double>(elapsed.count()) / kNanosPerSecond;
}

std::string verb(CommandKind kind) {
  return kind == CommandKind::Send ? "sent" : "received";
}

std::string plural(std::int64_t count, const std::string& word) {
  return groupedNumber(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string groupedNumber(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return (value < 0 ? "-" : "") + digits;
}

std::int64_t bytesPerSecond(std::int64_t bytes, nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0;
  return std::llround(static_cast<double>(bytes) / seconds(elapsed));
}

std::optional<std::int64_t> shownRate(const TransferFigures& figures) {
  if (figures.elapsed < kShortestRatedTime) return std::nullopt;
  const std::int64_t rate = bytesPerSecond(figures.bytes, figures.elapsed);
  return figures.lineRate ? std::min(rate, *figures.lineRate) : rate;
}

std::string progressText(const TransferFigures& figures) {
  const std::optional<std::int64_t> rate = shownRate(figures);
  std::string text = verb(figures.kind) + " " + groupedNumber(figures.bytes);
  if (figures.total) {
    text += " of " + plural(*figures.total, "byte");
    if (*figures.total > 0) {
      text += " (" + std::to_string(figures.bytes * 100 / *figures.total) + "%)";
    }
  } else {
    text += figures.bytes == 1 ? " byte" : " bytes";
  }
  if (rate) text += ", " + groupedNumber(*rate) + " B/s";
  if (figures.total && rate && *rate > 0 && *figures.total >= figures.bytes) {
    const std::int64_t left = (*figures.total - figures.bytes + *rate - 1) / *rate;
    text += ", " + groupedNumber(left) + " s left";
  }
  if (figures.held) text += ", held by the laptop (XOFF)";
  return text;
}

std::string summaryText(const TransferFigures& figures, TransferEnd end) {
  char time[32];
  std::snprintf(time, sizeof time, "%.1f", seconds(figures.elapsed));
  std::string text =
      verb(figures.kind) + " " + plural(figures.bytes, "byte") + " in " + time + " s";
  if (const std::optional<std::int64_t> rate = shownRate(figures)) {
    text += " (" + groupedNumber(*rate) + " B/s)";
  }
  if (figures.kind == CommandKind::Send) text += ", " + plural(figures.pauses, "pause");
  switch (end) {
    case TransferEnd::Done:
      break;
    case TransferEnd::ClosedAfterEnd:
      text += ", the line closed after the end";
      break;
    case TransferEnd::Stopped:
      text += ", stopped";
      break;
    case TransferEnd::Failed:
      text += ", cut short";
      break;
  }
  if (figures.written && *figures.written != figures.bytes) {
    text += ": " + groupedNumber(*figures.written) + " of them written";
  }
  return text;
}

}  // namespace vorlix
