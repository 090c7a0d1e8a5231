#pragma once
// A send's clock on virtual time: sleeps and waits move the time on at once, and whatever the
// test scheduled (the far end's bytes, a stop) happens when the time passes it. A far-end model
// can join in with its own next moment. A wait for the far end that nothing will ever end
// throws, so a test that would hang fails instead.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "serial/LinkClock.h"

namespace vorlix::testsupport {

class VirtualLinkClock : public LinkClock {
 public:
  // A far end that lives on the same time.
  class Model {
   public:
    virtual ~Model() = default;
    virtual std::optional<Nanos> nextEvent() = 0;
    virtual void advanceTo(Nanos at) = 0;
  };

  void join(Model& model) { model_ = &model; }
  void at(Nanos when, std::function<void()> event) { events_.emplace(when, std::move(event)); }

  Nanos now() override { return now_; }
  void sleepUntil(Nanos at) override {
    ++sleeps_;
    advanceTo(at);
  }
  void awaitFarEnd(Nanos at) override {
    // Returns after the next thing that happens: the sender looks and waits again if need be.
    const std::optional<Nanos> next = nextEvent();
    if (next && *next <= at) {
      advanceTo(*next);
      return;
    }
    if (at == Nanos::max()) throw std::logic_error("a wait for the far end that nothing ends");
    advanceTo(at);
  }

  int sleeps() const { return sleeps_; }

 private:
  std::optional<Nanos> nextEvent() {
    std::optional<Nanos> next;
    if (!events_.empty()) next = events_.begin()->first;
    if (model_ != nullptr) {
      if (const std::optional<Nanos> m = model_->nextEvent())
        next = next ? std::min(*next, *m) : *m;
    }
    return next;
  }
  void advanceTo(Nanos at) {
    if (at < now_) return;
    std::optional<Nanos> last;
    for (;;) {
      const std::optional<Nanos> next = nextEvent();
      if (!next || *next > at) break;
      // A model that names a moment it has already had would never let the time move on.
      if (last && *next <= *last) break;
      last = next;
      step(*next);
    }
    step(at);
  }
  void step(Nanos at) {
    now_ = std::max(now_, at);
    if (model_ != nullptr) model_->advanceTo(now_);
    while (!events_.empty() && events_.begin()->first <= now_) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event();
    }
  }

  Nanos now_{0};
  std::multimap<Nanos, std::function<void()>> events_;
  Model* model_ = nullptr;
  int sleeps_ = 0;
};

}  // namespace vorlix::testsupport
