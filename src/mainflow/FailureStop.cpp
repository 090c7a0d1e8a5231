#include "mainflow/FailureStop.h"

#include <string>

namespace vorlix {

Text errorMessage(int number, int location) {
  return "Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(location);
}

void errorStop(Console& console, ChannelList& channels, const Failure& failure) {
  console.endLine();
  console.printText(errorMessage(failure.number(), locationNumber(failure.location())));
  // The rows below still hold the screen the failure interrupted; the shell writes its prompt
  // on the row after the message, which must not show old text behind it.
  console.clearToEndOfScreen();
  channels.closeAllIgnoringFailures();
}

}  // namespace vorlix
