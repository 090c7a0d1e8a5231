/*
 * Spaces out a burst: three bytes read at 5 ms with 1 ms a byte arrive at 5, 6 and 7 ms.
 */
#include "laptop-sim/LinePacer.h"

#include <algorithm>

namespace vorlix::laptopsim {

Nanos LinePacer::arrival(Nanos readTime) {
  last_ = started_ ? std::max(readTime, last_ + byteTime_) : readTime;
  started_ = true;
  return last_;
}

}  // namespace vorlix::laptopsim
