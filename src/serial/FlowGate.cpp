#include "serial/FlowGate.h"

#include "core/ControlBytes.h"

namespace vorlix {

FlowGate::Change FlowGate::take(std::uint8_t byte) {
  if (!closed_ && byte == static_cast<std::uint8_t>(kXoff)) {
    closed_ = true;
    ++pauses_;
    return Change::Closed;
  }
  if (closed_ && byte == static_cast<std::uint8_t>(kXon)) {
    closed_ = false;
    return Change::Opened;
  }
  if (byte == static_cast<std::uint8_t>(kXoff) || byte == static_cast<std::uint8_t>(kXon)) {
    return Change::None;
  }
  return Change::Other;
}

}  // namespace vorlix
