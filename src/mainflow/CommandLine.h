#pragma once
// The program's arguments, read the way Linux users expect: a few options that each stand
// alone (--help or -h, --version or -V, --ports), "--" before a tail that begins with "-",
// and otherwise the DOS command tail as it always was ("2", "2t", "t", "7", ...). An argument
// that begins with "-" and is no option is refused, and so is anything beside an option that
// stands alone: a typing slip must not start the program, which would raise DTR on COM1 and
// take over the terminal. A first argument "send" or "receive" names a command instead, with
// its own options (TransferArguments.h).
#include <optional>
#include <string>
#include <vector>

#include "commands/CommandOptions.h"
#include "core/Text.h"

namespace vorlix {

// Transfer: `vorlix send` or `vorlix receive`; Help prints `usage`'s help (the program's, or a
// command's).
enum class CommandAction { Run, Help, Version, Ports, Transfer, Refuse };

struct CommandLine {
  CommandAction action = CommandAction::Run;
  Text tail;                 // Run: the command tail
  std::string problem;       // Refuse: what is wrong, e.g. "unknown option '--port'"
  TransferOptions transfer;  // Transfer: the command and its options
  // Help and Refuse: the command the text is about; none for the program itself.
  std::optional<CommandKind> command;
};

// The exit status after a refused command line (and only then).
inline constexpr int kRefusedExitStatus = 2;

CommandLine readCommandLine(const std::vector<std::string>& arguments);

// "Usage: vorlix ...": the first line of the help and the second of a refusal.
std::string usageLine();
// The whole help, for standard output: the program's, or a command's.
std::string helpText(std::optional<CommandKind> command = std::nullopt);
// For standard error: "vorlix: PROBLEM", the usage line (the program's, or a command's), and
// where to read more.
std::string refusalText(const std::string& problem,
                        std::optional<CommandKind> command = std::nullopt);

}  // namespace vorlix
