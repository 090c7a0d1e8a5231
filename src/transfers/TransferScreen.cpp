#include "transfers/TransferScreen.h"

#include "core/Failure.h"

namespace vorlix {

void transferScreen(Console& console, const TransferState& state, const Text& laptopParams) {
  console.clearScreen();
  atSite(CallSite::ScreenMoveFile, [&] { console.moveCursor(10, 15); });
  console.printText(state.modeName);
  console.printText(" file: ");
  console.printText(state.fileSpec);
  atSite(CallSite::ScreenMoveKey, [&] { console.moveCursor(12, 14); });
  console.printText("Use <F");
  console.printText(state.functionKeyDigit);
  console.printText("> in BASIC or TEXT");
  atSite(CallSite::ScreenMoveM100, [&] { console.moveCursor(13, 14); });
  console.printText("Respond to prompt with: ");
  console.printText(laptopParams);
  console.printText(" on M100");
  atSite(CallSite::ScreenMoveT200, [&] { console.moveCursor(14, 14); });
  console.printText("                    or ");
  console.printText(laptopParams);
  console.printText("NN on T200");
  console.endLine();
  atSite(CallSite::ScreenMoveBytes, [&] { console.moveCursor(20, 20); });
  console.printText("Bytes:");
}

}  // namespace vorlix
