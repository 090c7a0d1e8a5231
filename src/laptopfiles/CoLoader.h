#pragma once
// The BASIC program that takes a machine-code program from COM: and saves it as NAME.CO, as
// the text the laptop LOADs. Run, it checks that the program and SAVEM's copy of it fit, sets
// the top of BASIC below the program (CLEAR), answers "R" and reads checked lines (HexLines)
// into memory. Its answers, each a line, the first five after an XON so that a sender it
// holds hears them:
//   R      ready: COM: opens for input a moment after it
//   B n    line n came damaged, lost or doubled; nothing saved
//   T      the end line disagrees with the bytes; nothing saved
//   X n    BASIC's error n; nothing saved unless it came after V
//   V      every line checked: SAVEM follows, and the program ends once it has saved
//   M      no room for the program and SAVEM's copy (sent instead of R)
// Lines that are neither data nor end lines are passed over, so that a few sync lines can go
// first while COM: opens.
#include <string>

#include "laptopfiles/CoImage.h"
#include "laptopfiles/LaptopModel.h"

namespace vorlix {

// RAM below the program that the loader needs on an empty laptop, besides SAVEM's copy: the
// loader itself, its variables and strings, and BASIC's stack.
inline constexpr std::uint32_t kLoaderRoom = 2048;

// The laptop's name for a .CO: a path's last part without ".CO", in capitals; none unless it
// is one to six letters and digits that begin with a letter.
std::optional<std::string> coName(const std::string& text);

// Whether `image` can be loaded beside the loader on `memory`'s laptop: "" when it can, else
// why not, with the numbers.
std::string coFitProblem(const CoImage& image, const LaptopMemory& memory);
// The largest program that fits on an empty laptop of that kind (placed at the top).
std::uint32_t largestCoProgram(const LaptopMemory& memory);

// The loader for `image` as NAME.CO, at 19200 bit/s when `fast`, else 9600; lines end in CR LF.
Text coLoaderProgram(const CoImage& image, const std::string& name, const LaptopMemory& memory,
                     bool fast);

}  // namespace vorlix
