#pragma once
// A tokenised BASIC program (the laptop's memory image of it, as a disk drive or an archive
// keeps a .BA file) turned into the text LIST shows, which is what the laptop's own SAVE to COM:
// sends and its LOAD from COM: reads: each line its number, a blank and its text, ending CR LF.
//
// The image is a chain of lines: a 2-byte link, a 2-byte line number (both low byte first), the
// line's bytes and a 0; a 0 link ends the chain, and a file may also end right after a line.
// A link is the address of the next line in the memory the program was saved from, so the lines
// are found by their 0 ends, and the links only have to agree with them: each lies as far beyond
// the one before as its line is long. Bytes of 128 and above are keywords, except in a quoted
// string, after DATA up to the next ":", and in a REM or "'" comment, which keep their bytes.
#include <cstddef>
#include <optional>
#include <string>

#include "core/Text.h"

namespace vorlix {

// Where, and why, an image stops being a program.
struct ProgramBreak {
  std::size_t offset = 0;
  std::string problem;  // e.g. "the line runs past the end of the file"
};

struct Detokenised {
  Text listing;
  int lineCount = 0;
  std::optional<ProgramBreak> broken;  // set: no listing, the image does not parse
};

Detokenised detokenise(const Text& image);

// "at offset 24 (0x18)".
std::string describeOffset(std::size_t offset);
// "at offset 24 (0x18): the line runs past the end of the file".
std::string describeBreak(const ProgramBreak& programBreak);

}  // namespace vorlix
