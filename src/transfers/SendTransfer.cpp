#include "transfers/SendTransfer.h"

#include <algorithm>
#include <chrono>

#include "serial/SerialLink.h"
#include "transfers/FileChooser.h"
#include "transfers/TransferScreen.h"

namespace vorlix {

namespace {

using std::chrono::milliseconds;

// After its last byte the laptop may still hold the line: it sends its last XON once its
// buffer has emptied, which can be well after the end of the send, and a byte 17 left on the
// line would begin the next receive's file. A late XOFF comes at most the adapter's latency
// after the last byte (16 ms with an FTDI chip's default timer), so a quiet line for this long
// means none is on its way...
constexpr milliseconds kQuietAfterSend{150};
// ...and however the laptop behaves, the send is over after this long.
constexpr milliseconds kLongestSettle{3000};

// The file's length less the position reached; a file that shrank below the position leaves
// nothing to send.
std::int64_t remainingLength(TransferContext& context, std::int64_t position, CallSite site) {
  std::int32_t length = atSite(site, [&] { return context.files.length(kFileChannel); });
  std::int64_t remaining = static_cast<std::int64_t>(length) - position;
  return remaining < 0 ? 0 : remaining;
}

void sendChunk(TransferContext& context, SerialLink& link, SendPace& pace) {
  while (atSite(CallSite::SendDrainWaiting, [&] { return link.bytesWaiting(); }) != 0) {
    Text byte = atSite(CallSite::SendDrainRead, [&] { return link.readBytes(1); });
    if (byte[0] == kXoff) {
      // The pace learns of a pause between chunks as of one within a chunk.
      pace.xoff(SerialLink::paceClock());
      while (atSite(CallSite::SendXonWaitRead, [&] { return link.readBytes(1); })[0] != kXon) {
      }
      pace.xon(SerialLink::paceClock());
    }
  }
  // The laptop's XOFF holds the line between any two bytes of the chunk, not only between
  // chunks: behind an adapter it arrives late, and a chunk written whole after it would
  // overrun the laptop's buffer.
  atSite(CallSite::SendWriteChunk,
         [&] { link.writeFlowControlled(context.state.transferBuffer, pace); });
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

// Honours and drops the laptop's XOFF and XON until no XOFF stands and the line has been quiet
// for a moment; a key ends it at once (and is used up).
void settleAfterSend(TransferContext& context, SerialLink& link) {
  using Clock = std::chrono::steady_clock;
  Readiness& keys = context.console.keyReadiness();
  const Clock::time_point deadline = Clock::now() + kLongestSettle;
  milliseconds left = kLongestSettle;
  bool held = false;
  for (;;) {
    while (atSite(CallSite::SendSettleWaiting, [&] { return link.bytesWaiting(); }) != 0) {
      const char byte = atSite(CallSite::SendSettleRead, [&] { return link.readBytes(1); })[0];
      if (byte == kXoff) held = true;
      if (byte == kXon) held = false;
    }
    if (keys.isReady()) {
      context.console.readKey();
      return;
    }
    if (left <= milliseconds::zero()) return;
    const milliseconds wait = held ? left : std::min(left, kQuietAfterSend);
    if (!context.waiter.waitForEitherFor(link.arrivals(), keys, wait)) {
      if (!held) return;  // quiet, and free
      left -= wait;
    }
    left = std::min(left, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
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
  SendPace pace = link.startPace();
  // The position in the file is kept exactly beside the single-precision count the screen
  // shows, which stops following it exactly beyond 2^27 bytes.
  std::int64_t position = 0;
  while (remainingLength(context, position, CallSite::SendLength) > kChunkSize) {
    state.transferBuffer = atSite(CallSite::SendReadChunk,
                                  [&] { return context.files.read(kFileChannel, kChunkSize); });
    position += kChunkSize;
    state.byteCount += kChunkSize;
    sendChunk(context, link, pace);
  }
  int rest = static_cast<int>(remainingLength(context, position, CallSite::SendLengthLast));
  state.transferBuffer =
      atSite(CallSite::SendReadLast, [&] { return context.files.read(kFileChannel, rest); });
  state.byteCount = static_cast<float>(
      atSite(CallSite::SendLengthFinal, [&] { return context.files.length(kFileChannel); }));
  sendChunk(context, link, pace);

  atSite(CallSite::SendMoveQuestion, [&] { console.moveCursor(22, 17); });
  console.printText("Transfer done.  Do you need EOF? (Y/N)");
  if (askEndOfFile(console)) {
    atSite(CallSite::SendWriteEof, [&] { link.writeBytes(Text(1, kEndOfFile)); });
  }
  settleAfterSend(context, link);
  atSite(CallSite::SendCloseAll, [&] { context.channels.closeAll(); });
}

}  // namespace vorlix
