#pragma once
// A numbered channel: something opened for input or output (the serial link, a disk file)
// that the channel list can close. close() may throw a Failure with its number.

namespace vorlix {

class Channel {
 public:
  virtual ~Channel() = default;
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The kind's close step. After it returns (or throws) the channel is no longer used.
  virtual void close() = 0;
  // Makes any blocking wait of this channel, now or later, end with StopRequested. Called from
  // another thread when the program must end at once.
  virtual void abortWaits() {}
};

}  // namespace vorlix
