#include "transfers/ReceiveTransfer.h"

#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/SerialLink.h"
#include "transfers/BlockReceiver.h"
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

// The blocks go to the target file, channel 2.
class FileTarget : public BlockReceiver::Target {
 public:
  explicit FileTarget(DiskFiles& files) : files_(files) {}
  void write(const Text& bytes) override { files_.write(kFileChannel, bytes); }

 private:
  DiskFiles& files_;
};

constexpr BlockReceiver::Sites kReceiveSites{
    CallSite::ReceiveReadBytes, CallSite::ReceiveWriteXoff, CallSite::ReceiveWriteBlock,
    CallSite::ReceiveWriteXon,  CallSite::ReceiveWriteRest, CallSite::ReceiveSaveBeforeStop};

void receiveLoop(TransferContext& context, SerialLink& link, BlockReceiver& receiver) {
  Console& console = context.console;
  TransferState& state = context.state;
  while (!console.keyWaiting()) {
    context.waiter.checkStop();
    const std::size_t n = receiver.take().size();
    state.byteCount += static_cast<float>(n);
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
        context.channels.closeAll();  // only the link is open, and its close cannot fail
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
  FileTarget target(context.files);
  BlockReceiver receiver(link, target, kReceiveSites);
  try {
    receiveLoop(context, link, receiver);
  } catch (const StopRequested&) {
    receiver.saveAfterFault();
    throw;
  } catch (const Failure&) {
    try {
      receiver.saveAfterFault();
    } catch (const Failure&) {
      // The first failure is the one told.
    }
    throw;
  }
  receiver.finish();
  atSite(CallSite::ReceiveCloseAll, [&] { context.channels.closeAll(); });
}

}  // namespace vorlix
