#include "commands/SendSource.h"

#include <algorithm>

#include "laptopfiles/ProgramRecogniser.h"

namespace vorlix {

namespace {

constexpr int kTakeSize = 4096;

}  // namespace

SendSource::SendSource(ByteSource& source, bool raw) : source_(source) {
  if (raw) return;
  takeUntil(2);
  if (!mayBeTokenised(held_)) return;
  takeUntil(kLongestProgram + 1);
  if (!ended_) return;  // longer than any program: bytes of another kind
  SendForm form = sendForm(held_);
  switch (form.kind) {
    case SendForm::Kind::AsItIs:
      break;
    case SendForm::Kind::Listing:
      held_ = std::move(form.listing);
      listed_ = true;
      break;
    case SendForm::Kind::Refused:
      refusal_ = form.broken;
      break;
  }
}

void SendSource::takeUntil(std::size_t size) {
  while (!ended_ && held_.size() < size) {
    const Text bytes = source_.read(kTakeSize);
    if (bytes.empty()) ended_ = true;
    held_ += bytes;
  }
}

std::optional<std::int64_t> SendSource::length() {
  if (listed_) return static_cast<std::int64_t>(held_.size());
  return source_.length();
}

Text SendSource::read(int most) {
  if (held_.empty()) return ended_ ? Text() : source_.read(most);
  const std::size_t count = std::min(held_.size(), static_cast<std::size_t>(most));
  Text bytes = held_.substr(0, count);
  held_.erase(0, count);
  return bytes;
}

}  // namespace vorlix
