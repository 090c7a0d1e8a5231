#pragma once
// The arguments of `vorlix send` and `vorlix receive` after the command's name: each
// command's options from one table (a value after a blank or "=", short forms -p, -s, -q, a
// short form's value in the same word too, "-s19200", and short forms together, "-qp1"),
// "--" before a FILE that begins with "-", and exactly one FILE or "-". A problem names what
// is wrong in the words of a refusal, e.g. "invalid speed '1200' (9600 or 19200)".
#include <string>
#include <vector>

#include "commands/CommandOptions.h"

namespace vorlix {

struct TransferArguments {
  TransferOptions options;
  bool help = false;    // --help or -h: the command's help, nothing else done
  std::string problem;  // not empty: refused
};

TransferArguments readTransferArguments(CommandKind kind, const std::vector<std::string>& tail);

// "send" or "receive".
std::string commandName(CommandKind kind);
// "Usage: vorlix send [OPTION]... FILE|-" and the like.
std::string transferUsageLine(CommandKind kind);
// The command's help, for standard output.
std::string transferHelpText(CommandKind kind);

}  // namespace vorlix
