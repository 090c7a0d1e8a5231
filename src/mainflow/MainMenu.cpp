#include "mainflow/MainMenu.h"

namespace vorlix {

namespace {

void drawMenu(Console& console, const ProgramState& state) {
  console.clearScreen();
  console.moveTo(Console::Cell(4, 16));
  console.printText("VORLIX.EXE - Laptop file transfer utility");
  console.endLine();
  console.moveTo(Console::Cell(5, 32));
  console.printText("v1.00");
  console.moveTo(Console::Cell(7, 24));
  console.printText("Free software for Linux PCs");
  console.endLine();
  console.moveTo(Console::Cell(8, 26));
  console.printText("Keep your laptop's files");
  console.endLine();
  console.moveTo(Console::Cell(10, 19));
  console.printText("Com port:");
  console.printNumber(static_cast<float>(state.portNumber));
  console.nextZone();
  console.printText("Speed: ");
  console.printText(state.speedText);
  console.moveTo(Console::Cell(12, 32));
  console.printText("<R>eceive");
  console.endLine();
  console.moveTo(Console::Cell(13, 32));
  console.printText("<S>end");
  console.endLine();
  console.moveTo(Console::Cell(14, 32));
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
