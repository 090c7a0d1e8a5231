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

std::optional<Text> listing(TransferContext& context) {
  DiskFiles& files = context.files;
  const std::int32_t length = files.length(kFileChannel);
  if (length < 2 || static_cast<std::size_t>(length) > kLongestProgram) return std::nullopt;
  const Text head = files.read(kFileChannel, 2);
  SendForm form;
  if (mayBeTokenised(head)) form = sendForm(readWhole(files, length, head));
  // A file that does not parse as a program goes as it is: the full screen has no way to ask
  // for its bytes instead (as `vorlix send --raw` does), and sending a file's bytes unchanged
  // is what it has always done.
  if (form.kind == SendForm::Kind::Listing) return std::move(form.listing);
  files.rewind(kFileChannel);
  return std::nullopt;
}

}  // namespace

std::optional<Text> programListing(TransferContext& context) {
  return atSite(CallSite::SendListProgram, [&] { return listing(context); });
}

}  // namespace vorlix
