#pragma once
// The receive's one block loop, for the full screen and the command alike: takes what the
// laptop has sent, keeps it, and whenever more than 1024 bytes are kept pauses the laptop with
// XOFF, writes the first 1024 to the target in one write, and lets it go on with XON. A link
// holds at most 1024 bytes, so a take leaves at most one block to write.
//
// Each step's failure carries the location the front end gives for it (none for the command,
// which names the port or the file instead). A take reports a line error or an overflow at
// once, also while no byte waits, and a device that has gone away once every byte it delivered
// has been taken; a write to the target stores what it can and fails.
#include <cstdint>

#include "core/CallSite.h"
#include "core/Text.h"

namespace vorlix {

class SerialLink;

// The location of each step of a block receiver.
struct BlockSites {
  CallSite take = CallSite::Unknown;
  CallSite xoff = CallSite::Unknown;
  CallSite block = CallSite::Unknown;
  CallSite xon = CallSite::Unknown;
  CallSite rest = CallSite::Unknown;
  CallSite save = CallSite::Unknown;
};

class BlockReceiver {
 public:
  // Where the blocks go.
  class Target {
   public:
    virtual ~Target() = default;
    virtual void write(const Text& bytes) = 0;
  };

  using Sites = BlockSites;

  BlockReceiver(SerialLink& link, Target& target, Sites sites = {});

  // Takes every byte that waits (none: returns at once), keeps them and writes a block when
  // more than 1024 are kept. Gives the bytes taken.
  Text take();
  // The end of a receive that went well: writes every byte kept, also none (an empty write
  // ends a file at its position).
  void finish();
  // After a stop or a failure: the bytes that still wait on the link arrived as well (a stop
  // no longer lets the link wait, but what has come can still be read, and so can the bytes
  // behind a line error once it has been told), so they are taken, whatever the link says
  // then, and every byte kept is written, unless a write to the target has failed already (it
  // stored part of its bytes, and writing them again would double them). This write's failure
  // leaves.
  void saveAfterFault();

  // Every byte taken from the link so far.
  std::int64_t received() const { return received_; }
  bool targetFailed() const { return targetFailed_; }

 private:
  void store(CallSite site, const Text& bytes);

  SerialLink& link_;
  Target& target_;
  Sites sites_;
  Text kept_;
  std::int64_t received_ = 0;
  bool targetFailed_ = false;
};

}  // namespace vorlix
