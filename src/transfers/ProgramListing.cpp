#include "transfers/ProgramListing.h"

#include <algorithm>

#include "core/Failure.h"
#include "diskfiles/DiskFile.h"
#include "laptopfiles/ProgramRecogniser.h"
#include "laptopfiles/SendForm.h"

namespace vorlix {

namespace {

Text readWhole(DiskFiles& files, std::int32_t length, Text bytes) {
  while (static_cast<std::int32_t>(bytes.size()) < length) {
    const int want = static_cast<int>(
        std::min<std::int32_t>(kLongestDiskRead, length - static_cast<std::int32_t>(bytes.size())));
    const Text more = files.read(kFileChannel, want);
    if (more.empty()) break;  // the file shrank
    bytes += more;
  }
  return bytes;
}

void tellBreak(Console& console, const Text& fileSpec, const ProgramBreak& broken) {
  console.endLine();
  console.nextZone();
  console.printText(fileSpec);
  console.printText(" is a tokenised BASIC program that does not parse");
  console.endLine();
  console.nextZone();
  console.printText(describeOffset(broken.offset) + ":");
  console.endLine();
  console.nextZone();
  console.printText(broken.problem);
  console.endLine();
}

std::optional<Text> listing(TransferContext& context) {
  DiskFiles& files = context.files;
  const std::int32_t length = files.length(kFileChannel);
  if (length < 2 || static_cast<std::size_t>(length) > kLongestProgram) return std::nullopt;
  const Text head = files.read(kFileChannel, 2);
  SendForm form;
  if (mayBeTokenised(head)) form = sendForm(readWhole(files, length, head));
  switch (form.kind) {
    case SendForm::Kind::Listing:
      return std::move(form.listing);
    case SendForm::Kind::Refused:
      tellBreak(context.console, context.state.fileSpec, form.broken);
      throw Failure(ErrorNumber::BadFileMode);
    case SendForm::Kind::AsItIs:
      break;
  }
  files.rewind(kFileChannel);
  return std::nullopt;
}

}  // namespace

std::optional<Text> programListing(TransferContext& context) {
  return atSite(CallSite::SendListProgram, [&] { return listing(context); });
}

}  // namespace vorlix
