#pragma once
// The title and menu screen: draws it and reads keys until "R", "S" or "Q" (either case);
// every other key redraws the whole menu.
#include "console/Console.h"
#include "mainflow/ProgramState.h"

namespace vorlix {

enum class MenuChoice { Receive = 1, Send = 2, Quit = 3 };

MenuChoice mainMenu(Console& console, const ProgramState& state);

// The choice for one key: the key's place in " RrSsQq" halved, 0 to redraw.
int menuChoiceFor(std::uint8_t key);

}  // namespace vorlix
