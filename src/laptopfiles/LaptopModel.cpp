#include "laptopfiles/LaptopModel.h"

#include <iterator>

namespace vorlix {

namespace {

// Model 100 and 102: 32 KB of RAM at 8000-FFFF; MAXRAM 62960 (F5F0); the directory at F962,
// its first entries the ROM's BASIC, TEXT, TELCOM, ADDRSS and SCHEDL. The Kyocera KC-85 is the
// same machine with its directory 7 bytes higher (F969). The Tandy 200 has 24 KB in its first
// bank at A000-FFFF, MAXRAM 61104 (EEB0) and its directory at F252. The directory addresses and
// the Tandy 200's MAXRAM were read from each machine's own memory (a SAVEM'd file found in its
// directory); the Model 100's MAXRAM is what PRINT MAXRAM gives.
constexpr LaptopMemory kLaptops[] = {
    {LaptopModel::Model100, "m100", "Model 100", 0x8000, 0xF5F0, 0xF962, ""},
    {LaptopModel::Model102, "m102", "Model 102", 0x8000, 0xF5F0, 0xF962, ""},
    {LaptopModel::Kc85, "kc85", "Kyocera KC-85", 0x8000, 0xF5F0, 0xF969, ""},
    {LaptopModel::Tandy200, "t200", "Tandy 200", 0xA000, 0xEEB0, 0xF252, "NN"},
};

}  // namespace

const LaptopMemory& laptopMemory(LaptopModel model) {
  for (const LaptopMemory& memory : kLaptops) {
    if (memory.model == model) return memory;
  }
  return kLaptops[0];
}

std::optional<LaptopModel> laptopModelNamed(const std::string& option) {
  for (const LaptopMemory& memory : kLaptops) {
    if (option == memory.option) return memory.model;
  }
  return std::nullopt;
}

std::string laptopModelChoices() {
  std::string text;
  for (std::size_t i = 0; i < std::size(kLaptops); ++i) {
    if (i > 0) text += i + 1 == std::size(kLaptops) ? " or " : ", ";
    text += kLaptops[i].option;
  }
  return text;
}

}  // namespace vorlix
