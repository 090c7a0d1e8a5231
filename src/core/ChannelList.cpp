#include "core/ChannelList.h"

#include <algorithm>

namespace vorlix {

ChannelList::~ChannelList() { closeAllIgnoringFailures(); }

bool ChannelList::isOpen(int number) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [number](const auto& entry) { return entry.first == number; });
}

void ChannelList::checkFree(int number) const {
  if (isOpen(number)) throw Failure(55);
}

Channel& ChannelList::add(int number, std::unique_ptr<Channel> channel) {
  checkFree(number);
  channels_.insert(channels_.begin(), {number, std::move(channel)});
  return *channels_.front().second;
}

Channel* ChannelList::find(int number) {
  for (auto& entry : channels_) {
    if (entry.first == number) return entry.second.get();
  }
  return nullptr;
}

std::vector<Channel*> ChannelList::all() const {
  std::vector<Channel*> result;
  for (const auto& entry : channels_) result.push_back(entry.second.get());
  return result;
}

void ChannelList::closeAll() {
  while (!channels_.empty()) {
    // Taken out of the list only once its close step succeeded.
    channels_.front().second->close();
    channels_.erase(channels_.begin());
  }
}

void ChannelList::closeAllIgnoringFailures() noexcept {
  while (!channels_.empty()) {
    auto channel = std::move(channels_.front().second);
    channels_.erase(channels_.begin());
    try {
      channel->close();
    } catch (...) {
      // The failure stop goes on closing whatever happens.
    }
  }
}

}  // namespace vorlix
