#pragma once
// The laptop's sending side while its BASIC or TEXT saves to COM: with XON/XOFF on: the
// file's bytes, then the byte 26 unless told otherwise, paced at one unit (a byte, or a burst
// of up to `burst` bytes) per unit's line time. An XOFF from the PC stops it before the next
// unit; with a lag of N it still sends N more bytes first, like a slow reaction. An XON lets
// it go on; an XON with no XOFF before it changes nothing. When the caller comes late it may
// catch up a few units, never more, so a stall does not turn into one big burst.
// Calls take model times that must never go back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

struct SaverSettings {
  Nanos byteTime{};        // line time of one byte
  std::size_t burst = 1;   // bytes put on the line at once
  std::size_t lag = 0;     // bytes still sent after an XOFF arrives
  bool endWithEof = true;  // send the byte 26 after the file
};

class LaptopSaver {
 public:
  static constexpr std::size_t kCatchUpUnits = 4;

  LaptopSaver(std::string_view file, SaverSettings settings, Nanos start);

  // A byte from the PC at `now`: XOFF and XON steer the sending, anything else is ignored.
  void fromPc(std::uint8_t byte, Nanos now);
  // The bytes to put on the line at `now`: one unit when it is due, otherwise nothing.
  std::string_view take(Nanos now);

  // When the next unit is due; none while paused or when everything is sent.
  std::optional<Nanos> nextDue() const;
  bool done() const { return sent_ == bytes_.size(); }
  bool paused() const { return flow_ == Flow::Paused; }
  std::size_t sent() const { return sent_; }
  std::size_t total() const { return bytes_.size(); }
  std::size_t xoffReceived() const { return xoffReceived_; }
  std::size_t xonReceived() const { return xonReceived_; }
  Nanos start() const { return start_; }
  // When the last unit went; the start while nothing has.
  Nanos lastSend() const { return lastSend_; }

 private:
  enum class Flow { Running, Stopping, Paused };

  std::string bytes_;
  SaverSettings settings_;
  Nanos start_;
  Nanos due_;
  Nanos lastSend_;
  Flow flow_ = Flow::Running;
  std::size_t lagLeft_ = 0;
  std::size_t sent_ = 0;
  std::size_t xoffReceived_ = 0;
  std::size_t xonReceived_ = 0;
};

}  // namespace vorlix::laptopsim
