#pragma once
// The bytes `vorlix send` puts on the line: a tokenised BASIC program's listing, which BASIC's
// LOAD from COM: reads, or else the source's own bytes, read as they come. Only a source whose
// first two bytes may begin a tokenised program is read whole first (no program is longer than
// the laptop's 64 KiB); every other is passed on as it is read, so that a pipe streams. With
// `raw` the bytes always go as they are.
#include <optional>
#include <string>

#include "commands/CommandStreams.h"
#include "laptopfiles/SendForm.h"

namespace vorlix {

class SendSource : public ByteSource {
 public:
  // Reads what it takes to tell; the source's failures leave as they are.
  SendSource(ByteSource& source, bool raw);

  // Set: a tokenised program that does not parse, not to be sent.
  const std::optional<ProgramBreak>& refusal() const { return refusal_; }
  bool listed() const { return listed_; }

  std::optional<std::int64_t> length() override;
  Text read(int most) override;

 private:
  void takeUntil(std::size_t size);

  ByteSource& source_;
  Text held_;           // bytes read before they are sent: the listing, or the source's first bytes
  bool ended_ = false;  // the source has given its last byte
  bool listed_ = false;
  std::optional<ProgramBreak> refusal_;
};

}  // namespace vorlix
