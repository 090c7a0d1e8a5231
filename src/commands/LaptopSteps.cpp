#include "commands/LaptopSteps.h"

#include "transfers/LaptopLine.h"

namespace vorlix {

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
    return "vorlix: sending " + what + " to the laptop on " + line +
           ".\n"
           "On the laptop first: F2 (Load) in BASIC or TEXT, or LOAD \"" +
           params + "\" in BASIC;\n" + answer + " The send starts now.\n";
  }
  return "vorlix: receiving into " + what + " from the laptop on " + line +
         ".\n"
         "On the laptop now: F3 (Save) in BASIC or TEXT, or SAVE \"" +
         params + "\" in BASIC;\n" + answer + " Waiting for its bytes...\n";
}

}  // namespace vorlix
