#include "laptopfiles/BasicText.h"

namespace vorlix {

std::string basicComParameters(const LaptopMemory& memory, bool fast) {
  return std::string("COM:") + (fast ? "9" : "8") + "8N1E" + memory.parameterTail;
}

Text basicProgramText(const std::vector<std::string>& lines) {
  Text text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace vorlix
