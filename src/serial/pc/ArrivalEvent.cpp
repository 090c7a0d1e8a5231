#include "serial/pc/ArrivalEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "core/Failure.h"

namespace vorlix {

ArrivalEvent::ArrivalEvent() : descriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (descriptor_ < 0) throw Failure(ErrorNumber::OutOfMemory);
}

ArrivalEvent::~ArrivalEvent() {
  ::close(descriptor_);
}

void ArrivalEvent::notify() {
  const std::uint64_t one = 1;
  // Only fails when the counter is near its limit, and then the descriptor is readable anyway.
  [[maybe_unused]] const ssize_t written = ::write(descriptor_, &one, sizeof one);
}

void ArrivalEvent::clear() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(descriptor_, &count, sizeof count);
}

}  // namespace vorlix
