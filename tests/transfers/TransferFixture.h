#pragma once
// A transfer on in-memory parts (see InMemoryWorld), with the link open as channel 1 on the fake
// driver.
#include <gtest/gtest.h>

#include <string>

#include "serial/SerialLink.h"
#include "support/InMemoryWorld.h"
#include "transfers/TransferContext.h"

namespace vorlix::testsupport {

struct TransferWorld : InMemoryWorld {
  TransferWorld() { SerialLink::open(channels, driver, "com1:19200,n,8,1,ds,rs,cs,cd", 1, 1024); }
  TransferContext context() { return TransferContext{services, state, laptopParams}; }
  TransferState state;
  Text laptopParams = "COM:98N1E";
};

class TransferTest : public ::testing::Test, public TransferWorld {
 protected:
  void typeLine(const std::string& text) {
    keyboard.type(text);
    keyboard.push(testKeys::kEnter);
  }
  std::string sent() const { return driver.sent(1); }
};

}  // namespace vorlix::testsupport
