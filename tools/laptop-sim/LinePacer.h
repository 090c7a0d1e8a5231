#pragma once
// Gives the bytes read from the PC the times at which they would have arrived over a serial
// line: no sooner than read, and no sooner than one byte time after the byte before. The pty
// delivers a burst in one read; a real line does not.
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

class LinePacer {
 public:
  explicit LinePacer(Nanos byteTime) : byteTime_(byteTime) {}

  // The arrival time of the next byte, read at `readTime`.
  Nanos arrival(Nanos readTime);

 private:
  Nanos byteTime_;
  bool started_ = false;
  Nanos last_{};
};

}  // namespace vorlix::laptopsim
