#include "mainflow/ProgramCycle.h"

#include "core/StopRequested.h"
#include "mainflow/FailureStop.h"
#include "mainflow/MainMenu.h"
#include "mainflow/StartUp.h"
#include "serial/SerialLink.h"
#include "transfers/LaptopLine.h"
#include "transfers/ReceiveTransfer.h"
#include "transfers/SendTraceLog.h"
#include "transfers/SendTransfer.h"

namespace vorlix {

namespace {

// One pass: start-up to the restart; false when the program is to end (quit).
bool runOnce(Services& services, PortDriver& driver, ProgramState& state) {
  startUp(state, services.console);
  services.waiter.checkStop();
  atSite(CallSite::OpenLink, [&] {
    SerialLink::open(services.channels, driver, state.linkSpec, kLinkChannel, kLinkRecordLength);
  });
  TransferContext context{services, state.transfer, state.laptopParams, &state.trace,
                          state.xoffLatency};
  switch (mainMenu(services.console, state)) {
    case MenuChoice::Receive:
      receiveTransfer(context);
      return true;
    case MenuChoice::Send:
      sendTransfer(context);
      return true;
    case MenuChoice::Quit:
      services.channels.closeAll();  // only the link is open, and its close cannot fail
      return false;
  }
  return false;
}

// After a stop the shell goes on at the start of the row below the cursor (the cursor's own
// row when it stands at column 1). That row and the ones below it still hold the screen the
// stop cut short ("Press any key to end transfer...", a hold notice), and the shell's prompt
// and the lines after it, scrolling, would come to stand over that text: they are blanked.
void clearTheShellsRows(Console& console) {
  if (!console.scrollPending()) {
    const Position cursor = console.cursor();
    if (cursor.column != 1) {
      if (cursor.row >= Console::kRows) return;  // the shell starts on a new row at the bottom
      console.moveCursor(cursor.row + 1, 1);
    }
  }
  console.clearToEndOfScreen();
}

}  // namespace

ProgramEnd programCycle(Services& services, PortDriver& driver, ProgramState& state) {
  try {
    // A trace file is checked once, before any port opens; each send adds to it.
    if (state.trace.wanted()) atSite(CallSite::TraceFile, [&] { checkTraceFile(state.trace); });
    while (runOnce(services, driver, state)) {
    }
    return ProgramEnd::Quit;
  } catch (const Failure& failure) {
    errorStop(services.console, services.channels, failure);
    return ProgramEnd::FailureStop;
  } catch (const StopRequested&) {
    services.channels.closeAllIgnoringFailures();
    clearTheShellsRows(services.console);
    return ProgramEnd::StopRequest;
  }
}

}  // namespace vorlix
