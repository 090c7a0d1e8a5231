#pragma once
// The BASIC program that finds NAME.CO in the laptop's RAM file directory and sends the file
// as the laptop holds it (its 6-byte header, then the program) in checked lines (HexLines),
// as the text the laptop LOADs. A name the directory lacks is answered "N" and then BASIC's
// own ?FF Error; a BASIC error on the way "X n".
#include <string>

#include "core/Text.h"
#include "laptopfiles/LaptopModel.h"

namespace vorlix {

// The most directory entries the dumper looks at before giving up (the end mark comes first).
inline constexpr int kDirectoryEntries = 64;

Text coDumperProgram(const std::string& name, const LaptopMemory& memory, bool fast);

}  // namespace vorlix
