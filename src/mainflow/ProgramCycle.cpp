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
  TransferContext context{services, state.transfer, state.laptopParams, &state.trace};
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
    return ProgramEnd::StopRequest;
  }
}

}  // namespace vorlix
