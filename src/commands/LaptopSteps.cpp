#include "commands/LaptopSteps.h"

#include "commands/WrappedText.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

// Blanks the wrapping must not break at: a phrase the user looks for stays on one line.
std::string keptTogether(std::string phrase) {
  for (char& c : phrase) {
    if (c == ' ') c = kKeptBlank;
  }
  return phrase;
}

}  // namespace

std::string laptopSteps(const TransferOptions& options, const std::string& port) {
  const std::string params = laptopParameters(options.fast);
  const std::string what =
      options.standardStream()
          ? (options.kind == CommandKind::Send ? "standard input" : "standard output")
          : options.file;
  const std::string line = port + " at " + speedText(options.fast) + " bit/s";
  const std::string answer =
      "answer " + params + " on a Model 100, " + params + "NN on a Tandy 200.";
  if (options.kind == CommandKind::Send) {
    return wrappedAtWords("vorlix: sending " + what + " to the laptop on " + line + ".") +
           wrappedAtWords("On the laptop first: F2 (Load) in BASIC or TEXT, or " +
                          keptTogether("LOAD \"" + params + "\"") + " in BASIC; " + answer + " " +
                          keptTogether("The send starts now."));
  }
  return wrappedAtWords("vorlix: receiving into " + what + " from the laptop on " + line + ".") +
         wrappedAtWords("On the laptop now: F3 (Save) in BASIC or TEXT, or " +
                        keptTogether("SAVE \"" + params + "\"") + " in BASIC; " + answer + " " +
                        keptTogether("Waiting for its bytes..."));
}

}  // namespace vorlix
