#include "transfers/SendTransfer.h"

#include "serial/SerialLink.h"
#include "transfers/FileChooser.h"
#include "transfers/TransferScreen.h"

namespace vorlix {

namespace {

// The file's length less the position reached; a file that shrank below the position leaves
// nothing to send.
std::int64_t remainingLength(TransferContext& context, std::int64_t position, CallSite site) {
  std::int32_t length = atSite(site, [&] { return context.files.length(kFileChannel); });
  std::int64_t remaining = static_cast<std::int64_t>(length) - position;
  return remaining < 0 ? 0 : remaining;
}

void sendChunk(TransferContext& context, SerialLink& link) {
  while (atSite(CallSite::SendDrainWaiting, [&] { return link.bytesWaiting(); }) != 0) {
    Text byte = atSite(CallSite::SendDrainRead, [&] { return link.readBytes(1); });
    if (byte[0] == kXoff) {
      while (atSite(CallSite::SendXonWaitRead, [&] { return link.readBytes(1); })[0] != kXon) {
      }
    }
  }
  atSite(CallSite::SendWriteChunk, [&] { link.writeBytes(context.state.transferBuffer); });
  atSite(CallSite::SendMoveCounter,
         [&] { context.console.moveCursor(kCounterRow, kCounterColumn); });
  context.console.printNumber(context.state.byteCount);
}

bool askEndOfFile(Console& console) {
  static constexpr char kAnswers[] = " YyNn";
  for (;;) {
    std::uint8_t key = console.readKey();
    int position = 0;
    for (int i = 0; kAnswers[i] != '\0'; ++i) {
      if (static_cast<std::uint8_t>(kAnswers[i]) == key) {
        position = i + 1;
        break;
      }
    }
    switch (position / 2) {
      case 1:
        return true;
      case 2:
        return false;
      default:
        break;  // no answer: wait for another key
    }
  }
}

}  // namespace

void sendTransfer(TransferContext& context) {
  TransferState& state = context.state;
  Console& console = context.console;
  state.modeName = "Send";
  state.functionKeyDigit = "2";
  do {
    if (fileChooser(context) == ChooserResult::Restart) return;
  } while (state.fileExists == 0);

  atSite(CallSite::SendOpenFile,
         [&] { context.files.open(state.fileSpec, kFileChannel, OpenMode::Binary); });
  transferScreen(console, state, context.laptopParams);
  atSite(CallSite::SendMoveEnter, [&] { console.moveCursor(16, 19); });
  console.printText("Press <ENTER> on the laptop...");
  atSite(CallSite::SendMoveAnyKey, [&] { console.moveCursor(17, 20); });
  console.printText("then any key here to start transfer...");
  console.endLine();
  console.readKey();

  SerialLink& link = context.channels.get<SerialLink>(kLinkChannel);
  // The position in the file is kept exactly beside the single-precision count the screen
  // shows, which stops following it exactly beyond 2^27 bytes.
  std::int64_t position = 0;
  while (remainingLength(context, position, CallSite::SendLength) > kChunkSize) {
    state.transferBuffer = atSite(CallSite::SendReadChunk,
                                  [&] { return context.files.read(kFileChannel, kChunkSize); });
    position += kChunkSize;
    state.byteCount += kChunkSize;
    sendChunk(context, link);
  }
  int rest = static_cast<int>(remainingLength(context, position, CallSite::SendLengthLast));
  state.transferBuffer =
      atSite(CallSite::SendReadLast, [&] { return context.files.read(kFileChannel, rest); });
  state.byteCount = static_cast<float>(
      atSite(CallSite::SendLengthFinal, [&] { return context.files.length(kFileChannel); }));
  sendChunk(context, link);

  atSite(CallSite::SendMoveQuestion, [&] { console.moveCursor(22, 17); });
  console.printText("Transfer done.  Do you need EOF? (Y/N)");
  if (askEndOfFile(console)) {
    atSite(CallSite::SendWriteEof, [&] { link.writeBytes(Text(1, kEndOfFile)); });
  }
  atSite(CallSite::SendCloseAll, [&] { context.channels.closeAll(); });
}

}  // namespace vorlix
