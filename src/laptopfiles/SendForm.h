#pragma once
// What a send puts on the line for a file: its bytes as they are, or, for a tokenised BASIC
// program, the listing BASIC's LOAD from COM: reads (its bytes would load as garbage). A file
// that counts as tokenised but does not parse is refused, with where it breaks.
#include "core/Text.h"
#include "laptopfiles/Detokeniser.h"

namespace vorlix {

struct SendForm {
  enum class Kind { AsItIs, Listing, Refused };
  Kind kind = Kind::AsItIs;
  Text listing;         // Listing: the text to send
  int lineCount = 0;    // Listing: its lines
  ProgramBreak broken;  // Refused: where and why
};

// The form for a whole file's bytes.
SendForm sendForm(const Text& image);

}  // namespace vorlix
