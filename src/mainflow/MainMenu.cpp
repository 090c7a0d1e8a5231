#include "mainflow/MainMenu.h"

#include "core/Failure.h"

namespace vorlix {

namespace {

void drawMenu(Console& console, const ProgramState& state) {
  console.clearScreen();
  atSite(CallSite::MenuMoveTitle, [&] { console.moveCursor(4, 16); });
  console.printText("VORLIX.EXE - Laptop file transfer utility");
  console.endLine();
  atSite(CallSite::MenuMoveVersion, [&] { console.moveCursor(5, 32); });
  console.printText("v1.00");
  atSite(CallSite::MenuMoveNotice1, [&] { console.moveCursor(7, 24); });
  console.printText("Free software for Linux PCs");
  console.endLine();
  atSite(CallSite::MenuMoveNotice2, [&] { console.moveCursor(8, 26); });
  console.printText("Keep your laptop's files");
  console.endLine();
  atSite(CallSite::MenuMovePortRow, [&] { console.moveCursor(10, 19); });
  console.printText("Com port:");
  console.printNumber(static_cast<float>(state.portNumber));
  console.nextZone();
  console.printText("Speed: ");
  console.printText(state.speedText);
  atSite(CallSite::MenuMoveReceive, [&] { console.moveCursor(12, 32); });
  console.printText("<R>eceive");
  console.endLine();
  atSite(CallSite::MenuMoveSend, [&] { console.moveCursor(13, 32); });
  console.printText("<S>end");
  console.endLine();
  atSite(CallSite::MenuMoveQuit, [&] { console.moveCursor(14, 32); });
  console.printText("<Q>uit");
  console.endLine();
}

}  // namespace

int menuChoiceFor(std::uint8_t key) {
  static constexpr char kKeys[] = " RrSsQq";
  for (int i = 0; kKeys[i] != '\0'; ++i) {
    if (static_cast<std::uint8_t>(kKeys[i]) == key) return (i + 1) / 2;
  }
  return 0;
}

MenuChoice mainMenu(Console& console, const ProgramState& state) {
  for (;;) {
    drawMenu(console, state);
    int choice = menuChoiceFor(console.readKey());
    if (choice != 0) return static_cast<MenuChoice>(choice);
  }
}

}  // namespace vorlix
