#include "commands/TransferProgress.h"

namespace vorlix {

namespace {

// Back to the line's start, and the end of the line erased after the text.
constexpr const char* kReturn = "\r";
constexpr const char* kEraseToEnd = "\x1b[K";

}  // namespace

TransferProgress::TransferProgress(StatusOutput& output, CommandKind kind, bool quiet)
    : output_(output), quiet_(quiet), live_(!quiet && output.isTerminal()) {
  figures_.kind = kind;
}

void TransferProgress::update(Nanos now, std::int64_t bytes, std::int64_t pauses) {
  if (!firstAt_ && bytes > 0) firstAt_ = now;
  if (!drawn_ || bytes != figures_.bytes || pauses != figures_.pauses) pending_ = true;
  figures_.bytes = bytes;
  figures_.pauses = pauses;
  if (firstAt_) figures_.elapsed = now - *firstAt_;
  if (live_ && pending_ && (!drawnAt_ || now - *drawnAt_ >= kRedrawInterval)) draw(now);
}

void TransferProgress::setHeld(Nanos now, bool held) {
  figures_.held = held;
  if (live_) draw(now);
}

void TransferProgress::note(Nanos now, const std::string& line) {
  if (quiet_) return;
  if (drawn_) output_.write(std::string(kReturn) + kEraseToEnd);
  output_.write(line + "\n");
  if (live_) draw(now);
}

TransferProgress::Nanos TransferProgress::nextRedraw() const {
  if (!live_ || !pending_ || !drawnAt_) return Nanos::max();
  return *drawnAt_ + kRedrawInterval;
}

void TransferProgress::draw(Nanos now) {
  drawnAt_ = now;
  drawn_ = true;
  pending_ = false;
  output_.write(kReturn + progressText(figures_) + kEraseToEnd);
}

void TransferProgress::finish(TransferEnd end) {
  if (finished_) return;
  finished_ = true;
  if (drawn_) output_.write(std::string(kReturn) + kEraseToEnd);
  figures_.held = false;
  if (!quiet_ || end == TransferEnd::Failed) output_.write(summaryText(figures_, end) + "\n");
}

}  // namespace vorlix
