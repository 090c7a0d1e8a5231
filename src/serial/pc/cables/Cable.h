#pragma once
// A line side that is plugged in when its port starts and pulled out when it stops: a Linux
// serial device (TtyLine), or a far end held in memory (InMemoryLine). While pulled out, what
// the UART sends is lost and nothing arrives. When the device at the far end goes away by itself
// (an adapter pulled out), the cable says so once through its gone handler, from any thread.
#include <functional>

#include "serial/pc/machine/LineSide.h"

namespace vorlix {

class Cable : public LineSide {
 public:
  // Failures as the device gives them (see the implementation).
  virtual void connect() = 0;
  virtual void disconnect() = 0;
  // The device went away while plugged in; plugging in again clears it.
  virtual bool gone() const = 0;
  // After it returns the previous handler is called no more.
  virtual void setGoneHandler(std::function<void()> handler) = 0;
};

}  // namespace vorlix
