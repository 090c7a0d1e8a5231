#include "transfers/FileChooser.h"

namespace vorlix {

namespace {

// Equal names give false both ways, so the sort stops at an equal name instead of moving past it.
// "AB" sorts before "ABC".
bool lessByBytes(const Text& a, const Text& b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (byteAt(a, i) != byteAt(b, i)) return byteAt(a, i) < byteAt(b, i);
  }
  return a.size() < b.size();
}

void listMatches(TransferContext& context) {
  Console& console = context.console;
  TransferState& state = context.state;
  console.clearScreen();
  console.endLine();

  // Collecting stops at 100 names, so that the end marker always has its place.
  constexpr int kMostNames = TransferState::kListSize - 1;
  int count = 0;
  Text name = atSite(CallSite::ChooserFirstMatch,
                     [&] { return context.search.firstMatch(state.fileSpec); });
  while (!name.empty() && count < kMostNames) {
    state.fileList[static_cast<std::size_t>(count++)] = name;
    // The search made its whole list at the first match: the next name cannot fail.
    name = count < kMostNames ? context.search.nextMatch() : Text();
  }
  state.fileList[static_cast<std::size_t>(count)] = Text();  // the end marker
  state.listCount = count;
  sortNames(state.fileList, count);

  // Runs through j == count, so the empty end marker is printed too and takes a print zone after
  // the last name.
  for (int j = 0; j <= count; ++j) {
    console.printText(state.fileList[static_cast<std::size_t>(j)]);
    console.nextZone();
  }
  console.endLine();
  console.endLine();
}

}  // namespace

void sortNames(std::array<Text, TransferState::kListSize>& list, int count) {
  // Shell sort with the gaps count/2, count/4, ... 1.
  for (int gap = count / 2; gap > 0; gap /= 2) {
    // With 5 names the gaps are 2 and 1; with none or one the first gap is 0 and nothing moves.
    for (int i = gap; i < count; ++i) {
      Text moving = std::move(list[static_cast<std::size_t>(i)]);
      int j = i;
      while (j >= gap && lessByBytes(moving, list[static_cast<std::size_t>(j - gap)])) {
        list[static_cast<std::size_t>(j)] = std::move(list[static_cast<std::size_t>(j - gap)]);
        j -= gap;
      }
      list[static_cast<std::size_t>(j)] = std::move(moving);
    }
  }
}

ChooserResult fileChooser(TransferContext& context) {
  TransferState& state = context.state;
  Console& console = context.console;
  state.fileSpec = "*.*";
  for (;;) {
    listMatches(context);
    console.printText(" File to ");
    console.printText(state.modeName);
    state.fileSpec = console.inputLine(": ");
    if (state.fileSpec.empty()) {
      context.channels.closeAll();  // only the link is open, and its close cannot fail
      return ChooserResult::Restart;
    }
    state.fileSpec = upperCase(state.fileSpec);
    char last = state.fileSpec.back();
    if (last == ':' || last == '\\' || last == '/') state.fileSpec += "*.*";
    if (state.fileSpec.find('*') == Text::npos) break;
  }
  Text first =
      atSite(CallSite::ChooserExistence, [&] { return context.search.firstMatch(state.fileSpec); });
  state.fileExists = first.empty() ? 0 : 1;
  return ChooserResult::Chosen;
}

}  // namespace vorlix
