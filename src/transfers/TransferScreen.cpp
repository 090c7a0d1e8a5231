/*
 * Paints the fixed part of the display from the mode, key digit and file name that the caller must
 * have put in the state beforehand. It clears the screen first, so the transfers call it before
 * printing their own prompts and the counter.
 */
#include "transfers/TransferScreen.h"

namespace vorlix {

void transferScreen(Console& console, const TransferState& state, const Text& laptopParams) {
  console.clearScreen();
  console.moveTo(Console::Cell(10, 15));
  console.printText(state.modeName);
  console.printText(" file: ");
  console.printText(state.fileSpec);
  console.moveTo(Console::Cell(12, 14));
  console.printText("Use <F");
  console.printText(state.functionKeyDigit);
  console.printText("> in BASIC or TEXT");
  console.moveTo(Console::Cell(13, 14));
  console.printText("Respond to prompt with: ");
  console.printText(laptopParams);
  console.printText(" on M100");
  console.moveTo(Console::Cell(14, 14));
  console.printText("                    or ");
  console.printText(laptopParams);
  // Follows the parameters without a space: with "COM:88N1E" the row ends in "COM:88N1ENN on
  // T200".
  console.printText("NN on T200");
  console.endLine();
  console.moveTo(Console::Cell(20, 20));
  console.printText("Bytes:");
}

}  // namespace vorlix
