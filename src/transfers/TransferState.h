#pragma once
// The program-wide values the file chooser and the transfers share; start-up resets them.
#include <array>

#include "core/Text.h"

namespace vorlix {

struct TransferState {
  static constexpr int kListSize = 101;  // 100 names and the end marker

  Text modeName;
  Text functionKeyDigit;
  Text fileSpec;
  int fileExists = 0;
  std::array<Text, kListSize> fileList;
  int listCount = 0;
  Text transferBuffer;
  float byteCount = 0;

  void reset() { *this = TransferState(); }
};

}  // namespace vorlix
