#include "core/ChannelList.h"

#include <algorithm>

namespace vorlix {

ChannelList::~ChannelList() {
  closeAllIgnoringFailures();
}

bool ChannelList::isOpen(int number) const {
  std::lock_guard lock(mutex_);
  return std::any_of(channels_.begin(), channels_.end(),
                     [number](const auto& entry) { return entry.first == number; });
}

void ChannelList::checkFree(int number) const {
  if (isOpen(number)) throw Failure(ErrorNumber::FileAlreadyOpen);
}

Channel& ChannelList::add(int number, std::unique_ptr<Channel> channel) {
  checkFree(number);
  std::lock_guard lock(mutex_);
  if (stopRequested_) channel->abortWaits();
  channels_.insert(channels_.begin(), {number, std::move(channel)});
  return *channels_.front().second;
}

Channel* ChannelList::find(int number) {
  std::lock_guard lock(mutex_);
  for (auto& entry : channels_) {
    if (entry.first == number) return entry.second.get();
  }
  return nullptr;
}

std::vector<Channel*> ChannelList::all() const {
  std::lock_guard lock(mutex_);
  std::vector<Channel*> result;
  for (const auto& entry : channels_) result.push_back(entry.second.get());
  return result;
}

std::size_t ChannelList::size() const {
  std::lock_guard lock(mutex_);
  return channels_.size();
}

void ChannelList::requestStop() {
  std::lock_guard lock(mutex_);
  stopRequested_ = true;
  for (auto& entry : channels_) entry.second->abortWaits();
}

void ChannelList::closeAll() {
  closeEach(OnCloseFailure::Stop);
}

void ChannelList::closeAllIgnoringFailures() noexcept {
  closeEach(OnCloseFailure::GoOn);
}

void ChannelList::closeEach(OnCloseFailure policy) {
  for (;;) {
    Channel* front = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (channels_.empty()) return;
      front = channels_.front().second.get();
    }
    // The close runs unlocked so that a stop request can still reach a channel whose close
    // waits.
    try {
      front->close();
    } catch (...) {
      // A channel whose close failed stays in the list, and so do those behind it, unless the
      // caller must go on closing whatever happens (the failure stop).
      if (policy == OnCloseFailure::Stop) throw;
    }
    std::unique_ptr<Channel> closed;
    {
      std::lock_guard lock(mutex_);
      closed = std::move(channels_.front().second);
      channels_.erase(channels_.begin());
    }
  }
}

}  // namespace vorlix
