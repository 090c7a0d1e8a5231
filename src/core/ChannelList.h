#pragma once
// All open channels, the most recently opened first. Opening a number that is already open
// fails with 55; using a number that is not open fails with 52.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/Channel.h"
#include "core/Failure.h"

namespace vorlix {

class ChannelList {
 public:
  ChannelList() = default;
  ChannelList(const ChannelList&) = delete;
  ChannelList& operator=(const ChannelList&) = delete;
  ~ChannelList();

  bool isOpen(int number) const;
  // Throws Failure 55 when `number` is already open.
  void checkFree(int number) const;
  // Puts an opened channel at the front of the list (checks the number first: 55).
  Channel& add(int number, std::unique_ptr<Channel> channel);

  // The open channel `number` as its concrete kind; Failure 52 when it is not open (or is of
  // another kind).
  template <class Kind>
  Kind& get(int number) {
    Kind* kind = dynamic_cast<Kind*>(find(number));
    if (kind == nullptr) throw Failure(ErrorNumber::BadFileNumber);
    return *kind;
  }
  Channel* find(int number);
  // Every open channel, the most recent first.
  std::vector<Channel*> all() const;

  // Closes from the front; the first close step that fails stops the walk and its Failure
  // leaves; the channels not yet reached stay open.
  void closeAll();
  // Closes every channel, ignoring failures (the failure stop's close).
  void closeAllIgnoringFailures() noexcept;

  std::size_t size() const;

  // From any thread: every open channel, and every channel opened later, abandons its
  // blocking waits (Channel::abortWaits).
  void requestStop();

 private:
  enum class OnCloseFailure { Stop, GoOn };
  void closeEach(OnCloseFailure policy);

  mutable std::mutex mutex_;  // guards the list against requestStop() from another thread
  bool stopRequested_ = false;
  std::vector<std::pair<int, std::unique_ptr<Channel>>> channels_;  // front = most recent
};

}  // namespace vorlix
