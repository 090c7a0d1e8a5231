#include "transfers/ReceiveTransfer.h"

#include "core/StopRequested.h"
#include "serial/SerialLink.h"
#include "transfers/FileChooser.h"
#include "transfers/TransferScreen.h"

namespace vorlix {

namespace {

enum class Choice { Append, Overwrite, Quit };

Choice askAppendOverwriteQuit(Console& console, const Text& fileSpec) {
  console.endLine();
  console.nextZone();
  console.printText(fileSpec);
  console.printText(" already exists.");
  console.endLine();
  console.nextZone();
  console.printText("<A>ppend, <O>verwrite, <Q>uit");
  console.endLine();
  for (;;) {
    switch (upperCaseByte(console.readKey())) {
      case 'Q':
        return Choice::Quit;
      case 'A':
        return Choice::Append;
      case 'O':
        return Choice::Overwrite;
      default:
        break;  // ignored: the next key decides
    }
  }
}

// Writes what the transfer has taken from the link, when the receive is cut short by a link
// failure or a stop: those bytes arrived intact before the fault.
void saveTaken(TransferContext& context) {
  atSite(CallSite::ReceiveSaveBeforeStop,
         [&] { context.files.write(kFileChannel, context.state.transferBuffer); });
  context.state.transferBuffer.clear();
}

void receiveLoop(TransferContext& context, SerialLink& link) {
  Console& console = context.console;
  TransferState& state = context.state;
  while (!console.keyWaiting()) {
    context.waiter.checkStop();
    int n = atSite(CallSite::ReceiveBytesWaiting, [&] { return link.bytesWaiting(); });
    state.byteCount += static_cast<float>(n);
    Text taken;
    try {
      taken = atSite(CallSite::ReceiveReadBytes, [&] { return link.readBytes(n); });
    } catch (const Failure&) {
      saveTaken(context);
      throw;
    }
    state.transferBuffer += taken;
    if (state.transferBuffer.size() > kBlockSize) {
      atSite(CallSite::ReceiveWriteXoff, [&] { link.writeBytes(Text(1, kXoff)); });
      atSite(CallSite::ReceiveWriteBlock, [&] {
        context.files.write(kFileChannel, state.transferBuffer.substr(0, kBlockSize));
      });
      state.transferBuffer.erase(0, kBlockSize);
      atSite(CallSite::ReceiveWriteXon, [&] { link.writeBytes(Text(1, kXon)); });
    }
    console.moveTo(Console::Cell(kCounterRow, kCounterColumn));
    console.printNumber(state.byteCount);
    // A pass that found nothing would find nothing again until a byte or a key comes.
    if (n == 0) context.waiter.waitForEither(link.arrivals(), console.keyReadiness());
  }
}

}  // namespace

void receiveTransfer(TransferContext& context) {
  TransferState& state = context.state;
  Console& console = context.console;
  state.modeName = "Receive";
  state.functionKeyDigit = "3";
  if (fileChooser(context) == ChooserResult::Restart) return;

  OpenMode mode = OpenMode::Output;
  if (state.fileExists == 1) {
    switch (askAppendOverwriteQuit(console, state.fileSpec)) {
      case Choice::Quit:
        atSite(CallSite::ReceiveQuitCloseAll, [&] { context.channels.closeAll(); });
        return;
      case Choice::Append:
        mode = OpenMode::Append;
        break;
      case Choice::Overwrite:
        mode = OpenMode::Output;
        break;
    }
  }
  atSite(CallSite::ReceiveOpenFile,
         [&] { context.files.open(state.fileSpec, kFileChannel, mode); });
  transferScreen(console, state, context.laptopParams);
  console.moveTo(Console::Cell(22, 10));
  console.printText("Press any key to end transfer...");

  SerialLink& link = context.channels.get<SerialLink>(kLinkChannel);
  try {
    receiveLoop(context, link);
  } catch (const StopRequested&) {
    saveTaken(context);
    throw;
  }

  atSite(CallSite::ReceiveWriteRest,
         [&] { context.files.write(kFileChannel, state.transferBuffer); });
  state.transferBuffer.clear();
  atSite(CallSite::ReceiveCloseAll, [&] { context.channels.closeAll(); });
}

}  // namespace vorlix
