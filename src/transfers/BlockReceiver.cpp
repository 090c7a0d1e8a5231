#include "transfers/BlockReceiver.h"

#include "core/ControlBytes.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/SerialLink.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

BlockReceiver::BlockReceiver(SerialLink& link, Target& target, Sites sites)
    : link_(link), target_(target), sites_(sites) {}

Text BlockReceiver::take() {
  const Text bytes = atSite(sites_.take, [&] { return link_.takeReceived(); });
  received_ += static_cast<std::int64_t>(bytes.size());
  kept_ += bytes;
  while (kept_.size() > static_cast<std::size_t>(kBlockSize)) {
    atSite(sites_.xoff, [&] { link_.writeBytes(Text(1, kXoff)); });
    store(sites_.block, kept_.substr(0, kBlockSize));
    kept_.erase(0, kBlockSize);
    atSite(sites_.xon, [&] { link_.writeBytes(Text(1, kXon)); });
  }
  return bytes;
}

void BlockReceiver::finish() {
  store(sites_.rest, kept_);
  kept_.clear();
}

void BlockReceiver::saveAfterFault() {
  try {
    const Text late = link_.readBytes(link_.bytesWaiting());
    received_ += static_cast<std::int64_t>(late.size());
    kept_ += late;
  } catch (const Failure&) {
    // Another fault of the line: what was taken before it is kept.
  } catch (const StopRequested&) {
    // Nothing more to read.
  }
  if (targetFailed_ || kept_.empty()) return;
  store(sites_.save, kept_);
  kept_.clear();
}

void BlockReceiver::store(CallSite site, const Text& bytes) {
  try {
    atSite(site, [&] { target_.write(bytes); });
  } catch (const Failure&) {
    targetFailed_ = true;
    throw;
  }
}

}  // namespace vorlix
