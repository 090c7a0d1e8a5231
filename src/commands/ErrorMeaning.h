#pragma once
// The failure line of a command: "vorlix: error 68: no such serial port (COM1: /dev/ttyUSB0)",
// with the number the full screen would show, its meaning in a few words (README's table says
// more), and what failed: the port or the file.
#include <string>

namespace vorlix {

// A few words for the error number; every number the program can show has its own.
std::string errorMeaning(int number);

// "vorlix: error N: MEANING (SUBJECT)", with its line end.
std::string failureLine(int number, const std::string& subject);

}  // namespace vorlix
