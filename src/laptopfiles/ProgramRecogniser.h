#pragma once
// Tells a tokenised BASIC program from the bytes of an ASCII program or a TEXT document: a file
// counts as tokenised only when it cannot be either. Its first two bytes are the first line's
// link, an address in the laptop's upper memory (high byte 128 or more), or the 0 link of an
// empty program; and it holds a 0 byte, which no ASCII program or TEXT document does.
#include <cstddef>

#include "core/Text.h"

namespace vorlix {

// No program of the laptop's 16-bit memory is longer: a longer file is no tokenised program.
inline constexpr std::size_t kLongestProgram = 0x10000;

// Whether a file that begins with `head` (two bytes or more) may be a tokenised program.
bool mayBeTokenised(const Text& head);
// Whether the whole file `image` counts as a tokenised program (it may still not parse).
bool looksTokenised(const Text& image);

}  // namespace vorlix
