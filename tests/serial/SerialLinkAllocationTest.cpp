// Error 7: the open cannot have its receive buffer. This program's allocations go through
// the replacement below, which can be told to refuse the large ones of the calling thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "core/ChannelList.h"
#include "serial/FakePortDriver.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"

namespace {

thread_local bool refuseBufferSizedAllocations = false;

class RefusedAllocations {
 public:
  RefusedAllocations() { refuseBufferSizedAllocations = true; }
  ~RefusedAllocations() { refuseBufferSizedAllocations = false; }
};

}  // namespace

void* operator new(std::size_t size) {
  if (refuseBufferSizedAllocations && size >= vorlix::SerialLink::kBufferSize) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The replacement pair allocates with malloc, so free is the matching release here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop

namespace vorlix::testsupport {
namespace {

TEST(SerialLinkAllocation, NoRoomForTheBufferIs7BeforeTheTextIsReadAndNothingStarts) {
  FakePortDriver driver;
  ChannelList channels;
  int failure = 0;
  {
    RefusedAllocations refused;
    failure = failureOf([&] { SerialLink::open(channels, driver, "COM1:bad text", 1, 1024); });
  }
  EXPECT_EQ(failure, 7);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(driver.calls(), (std::vector<std::string>{"hasPort 1"}));
}

TEST(SerialLinkAllocation, MissingPortIsReportedBeforeTheBufferIsTaken) {
  FakePortDriver driver;
  driver.setPresent(2, false);
  ChannelList channels;
  int failure = 0;
  {
    RefusedAllocations refused;
    failure = failureOf([&] { SerialLink::open(channels, driver, "COM2:9600,N,8,1", 1, 1024); });
  }
  EXPECT_EQ(failure, 68);
}

TEST(SerialLinkAllocation, WithRoomTheSameOpenSucceeds) {
  FakePortDriver driver;
  ChannelList channels;
  SerialLink::open(channels, driver, "COM1:9600,N,8,1,RS,DS", 1, 1024);
  EXPECT_TRUE(driver.started(1));
}

}  // namespace
}  // namespace vorlix::testsupport
