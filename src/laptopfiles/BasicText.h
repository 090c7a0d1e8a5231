#pragma once
// What the loader and the dumper share as BASIC text: the parameter text their OPEN takes and
// the program as LOAD takes it from COM:, lines ending in CR LF.
#include <string>
#include <vector>

#include "core/Text.h"
#include "laptopfiles/LaptopModel.h"

namespace vorlix {

// "COM:98N1E" at 19200 bit/s, "COM:88N1E" at 9600, with the model's tail ("NN" on a Tandy 200).
std::string basicComParameters(const LaptopMemory& memory, bool fast);
Text basicProgramText(const std::vector<std::string>& lines);

}  // namespace vorlix
