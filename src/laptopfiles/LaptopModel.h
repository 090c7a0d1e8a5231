#pragma once
// The laptops a machine-code program can go to, and what differs between them: where BASIC's
// memory ends, where the fully fitted RAM begins, where the RAM file directory lies, and the
// parameter text their COM: takes. No I/O: the loader, the dumper and the checks read it.
#include <cstdint>
#include <optional>
#include <string>

namespace vorlix {

enum class LaptopModel { Model100, Model102, Kc85, Tandy200 };

struct LaptopMemory {
  LaptopModel model;
  const char* option;  // the name `--model` takes
  const char* name;    // as a message names it
  // The lowest RAM address with all of the machine's RAM fitted: the RAM files begin there.
  std::uint16_t ramBottom;
  // MAXRAM: the highest address + 1 that BASIC's CLEAR may give a program; the system area
  // (the RAM directory, the hooks, the screen and the COM: queue) lies above it.
  std::uint16_t maxRam;
  // The RAM file directory: entries of 11 bytes (type, address low and high, six name
  // letters padded with blanks, two of the extension), ended by an entry of type 255.
  std::uint16_t directory;
  // Appended to the Model 100's parameter text ("NN" on the Tandy 200: no parity sense, no
  // line feed filter).
  const char* parameterTail;
};

const LaptopMemory& laptopMemory(LaptopModel model);
// The model `--model` names ("m100", "m102", "kc85", "t200"), if any.
std::optional<LaptopModel> laptopModelNamed(const std::string& option);
// "m100, m102, kc85 or t200".
std::string laptopModelChoices();

}  // namespace vorlix
