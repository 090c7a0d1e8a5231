#include "serial/SteadyLinkClock.h"

#include "serial/SerialLink.h"

namespace vorlix {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point asTimePoint(LinkClock::Nanos at) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(at));
}

}  // namespace

LinkClock::Nanos SteadyLinkClock::now() {
  return std::chrono::duration_cast<Nanos>(Clock::now().time_since_epoch());
}

void SteadyLinkClock::sleepUntil(Nanos at) {
  link_.sleepUntil(asTimePoint(at));
}

void SteadyLinkClock::awaitFarEnd(Nanos at) {
  link_.awaitArrival(asTimePoint(at));
}

}  // namespace vorlix
