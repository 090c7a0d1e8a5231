#include "mainflow/StartUp.h"

#include "console/NumericValue.h"
#include "core/Failure.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

Text commandTail(const std::vector<std::string>& arguments) {
  Text tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  std::size_t start = tail.find_first_not_of(' ');
  return start == Text::npos ? Text() : tail.substr(start);
}

void startUp(ProgramState& state, Console& console) {
  state.reset();
  console.discardLookAhead();

  state.portNumber = toInteger(numericValue(state.commandTail));
  if (state.portNumber == 0) state.portNumber = 1;
  while (state.portNumber < 1 || state.portNumber > 4) {
    console.clearScreen();
    console.moveTo(Console::Cell(20, 20));
    state.portNumber = toInteger(console.inputNumber("Com port: <Range 1 - 4>"));
  }

  bool fast = upperCase(state.commandTail.substr(0, 3)).find('T') != Text::npos;
  state.speedText = speedText(fast);
  state.laptopParams = laptopParameters(fast);
  state.linkSpec = linkSpecification(state.portNumber, fast);
}

}  // namespace vorlix
