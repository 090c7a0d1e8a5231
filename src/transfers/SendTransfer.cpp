#include "transfers/SendTransfer.h"

#include <memory>
#include <optional>

#include "serial/FlowSender.h"
#include "serial/SerialLink.h"
#include "serial/XoffLatency.h"
#include "transfers/FileChooser.h"
#include "transfers/LaptopLine.h"
#include "transfers/ProgramListing.h"
#include "transfers/SendTraceLog.h"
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

// The notice of a send the laptop holds, on the rows the transfer screen leaves free.
constexpr Console::Cell kHoldCell(24, 1);
constexpr Console::Cell kNotListeningCell(23, 1);
const Text kHoldNotice = "The laptop holds the line (XOFF). Ctrl-\\ ends the send.";
const Text kNotListeningNotice =
    "It may not have been listening (COM: opened late): start its load again.";

class HoldNotice : public FlowSender::HoldWatcher {
 public:
  explicit HoldNotice(Console& console) : console_(console) {}

  void holdLasting(std::int64_t /*sentBefore*/) override { show(kHoldCell, kHoldNotice); }
  void holdVeryLong(std::int64_t sentBefore) override {
    early_ = sentBefore < kEarlyHoldBytes;
    if (early_) show(kNotListeningCell, kNotListeningNotice);
  }
  void holdEnded() override {
    show(kHoldCell, Text(kHoldNotice.size(), ' '));
    if (early_) show(kNotListeningCell, Text(kNotListeningNotice.size(), ' '));
    early_ = false;
  }

 private:
  void show(Console::Cell cell, const Text& text) {
    console_.moveTo(cell);
    console_.printText(text);
  }

  Console& console_;
  bool early_ = false;
};

// Before each write within a chunk the laptop's bytes are taken, and its XOFF waited out.
constexpr SendSites kChunkSites{CallSite::SendDrainRead, CallSite::SendXonWaitRead,
                                CallSite::SendWriteChunk};
constexpr SendSites kEndOfFileSites{CallSite::SendWriteEof, CallSite::SendWriteEof,
                                    CallSite::SendWriteEof};

void sendChunk(TransferContext& context, FlowSender& sender) {
  sender.send(context.state.transferBuffer, kChunkSites);
  context.console.moveTo(Console::Cell(kCounterRow, kCounterColumn));
  context.console.printNumber(context.state.byteCount);
}

// The file's bytes as they are, in chunks of kChunkSize.
void sendFile(TransferContext& context, FlowSender& sender) {
  TransferState& state = context.state;
  // The position in the file is kept exactly beside the single-precision count the screen
  // shows, which stops following it exactly beyond 2^27 bytes.
  std::int64_t position = 0;
  while (remainingLength(context, position, CallSite::SendLength) > kChunkSize) {
    state.transferBuffer = atSite(CallSite::SendReadChunk,
                                  [&] { return context.files.read(kFileChannel, kChunkSize); });
    position += kChunkSize;
    state.byteCount += kChunkSize;
    sendChunk(context, sender);
  }
  int rest = static_cast<int>(remainingLength(context, position, CallSite::SendLengthLast));
  state.transferBuffer =
      atSite(CallSite::SendReadLast, [&] { return context.files.read(kFileChannel, rest); });
  state.byteCount = static_cast<float>(
      atSite(CallSite::SendLengthFinal, [&] { return context.files.length(kFileChannel); }));
  sendChunk(context, sender);
}

// A tokenised program's listing, in the chunks a file goes in.
void sendListing(TransferContext& context, FlowSender& sender, const Text& listing) {
  for (std::size_t at = 0; at < listing.size(); at += kChunkSize) {
    context.state.transferBuffer = listing.substr(at, kChunkSize);
    context.state.byteCount += static_cast<float>(context.state.transferBuffer.size());
    sendChunk(context, sender);
  }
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

// Waits out the laptop's last XOFF and XON (FlowSender::settle); a key ends it (looked for every
// 20 ms, and used up).
void settleAfterSend(Console& console, FlowSender& sender) {
  atSite(CallSite::SendSettleRead, [&] {
    sender.settle([&] {
      if (!console.keyWaiting()) return false;
      console.readKey();
      return true;
    });
  });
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
  const std::optional<Text> listing = programListing(context);
  transferScreen(console, state, context.laptopParams);
  console.moveTo(Console::Cell(16, 19));
  console.printText("Press <ENTER> on the laptop...");
  console.moveTo(Console::Cell(17, 20));
  console.printText("then any key here to start transfer...");
  console.endLine();
  console.readKey();

  SerialLink& link = context.channels.get<SerialLink>(kLinkChannel);
  std::unique_ptr<LinkClock> clock = context.makeClock(link);
  const XoffLatency latency = chooseXoffLatency(context.xoffLatency, link.readLatency());
  FlowSender sender(link, *clock, std::nullopt, latency.value);
  std::optional<SendTraceLog> trace;
  if (context.trace != nullptr && context.trace->wanted()) {
    atSite(CallSite::SendOpenTrace, [&] {
      trace.emplace(*context.trace, clock->now(),
                    "send " + state.fileSpec + ", " + context.laptopParams + ", XOFF latency " +
                        latency.text());
    });
    sender.traceTo(&*trace);
  }
  HoldNotice notice(console);
  sender.watchHolds(&notice);
  if (listing) {
    sendListing(context, sender, *listing);
  } else {
    sendFile(context, sender);
  }

  console.moveTo(Console::Cell(22, 17));
  console.printText("Transfer done.  Do you need EOF? (Y/N)");
  if (askEndOfFile(console)) {
    // The end-of-file byte obeys the laptop's XOFF like every other byte.
    sender.send(Text(1, kEndOfFile), kEndOfFileSites);
  }
  settleAfterSend(console, sender);
  atSite(CallSite::SendCloseAll, [&] { context.channels.closeAll(); });
}

}  // namespace vorlix
