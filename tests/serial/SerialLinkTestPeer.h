#pragma once
// What the tests look at inside a link: the error the next read will report.
#include "serial/SerialLink.h"

namespace vorlix {

class SerialLinkTestPeer {
 public:
  // 0 when no error is pending.
  static int pendingError(const SerialLink& link) {
    std::lock_guard lock(link.mutex_);
    return link.pendingError_ ? errorValue(*link.pendingError_) : 0;
  }
};

}  // namespace vorlix
