#include "mainflow/CommandLine.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "commands/TransferArguments.h"
#include "mainflow/StartUp.h"

namespace vorlix {

namespace {

struct Option {
  const char* longName;
  const char* shortName;  // empty: none
  CommandAction action;
  const char* help;
};

// Every option but "--"; each one is the whole command line.
constexpr Option kOptions[] = {
    {"--help", "-h", CommandAction::Help, "print this help and exit"},
    {"--version", "-V", CommandAction::Version, "print the version and exit"},
    {"--ports", "", CommandAction::Ports,
     "list COM1 to COM4: device, origin, type, holder; then exit"},
};

constexpr const char* kEndOfOptions = "--";

const Option* findOption(const std::string& argument) {
  const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) {
    return argument == o.longName || (*o.shortName != '\0' && argument == o.shortName);
  });
  return found == std::end(kOptions) ? nullptr : found;
}

bool looksLikeOption(const std::string& argument) {
  return !argument.empty() && argument[0] == '-';
}

CommandLine refused(std::string problem) {
  CommandLine line;
  line.action = CommandAction::Refuse;
  line.problem = std::move(problem);
  return line;
}

std::string quoted(const std::string& argument) {
  return "'" + argument + "'";
}

std::string optionLines() {
  std::string lines;
  for (const Option& option : kOptions) {
    std::string names = *option.shortName != '\0' ? std::string(option.shortName) + ", " : "    ";
    names += option.longName;
    names.resize(std::max<std::size_t>(names.size() + 2, 17), ' ');
    lines += "  " + names + option.help + "\n";
  }
  std::string end = std::string("      ") + kEndOfOptions;
  end.resize(19, ' ');
  return lines + end + "what follows is the tail, even when it begins with '-'\n";
}

std::optional<CommandKind> commandNamed(const std::string& argument) {
  if (argument == "send") return CommandKind::Send;
  if (argument == "receive") return CommandKind::Receive;
  return std::nullopt;
}

CommandLine transferCommand(CommandKind kind, const std::vector<std::string>& arguments) {
  const TransferArguments read =
      readTransferArguments(kind, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  CommandLine line;
  line.command = kind;
  if (!read.problem.empty()) {
    line.action = CommandAction::Refuse;
    line.problem = read.problem;
  } else if (read.help) {
    line.action = CommandAction::Help;
  } else {
    line.action = CommandAction::Transfer;
    line.transfer = read.options;
  }
  return line;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  // As a tail, either word meant no more than an empty one (COM1 at 9600 bit/s: no number, no
  // T among its first three letters), so the words are free to name the commands.
  if (!arguments.empty()) {
    if (const std::optional<CommandKind> kind = commandNamed(arguments[0])) {
      return transferCommand(*kind, arguments);
    }
  }
  // The tail: every argument that is no option, in order. Options are looked for in all of
  // them (up to "--"), so that "vorlix 2 --prot" is refused like "vorlix --prot".
  std::vector<std::string> operands;
  const Option* alone = nullptr;
  std::size_t aloneAt = 0;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == kEndOfOptions) {
      optionsEnded = true;
    } else if (!optionsEnded && looksLikeOption(argument)) {
      const Option* option = findOption(argument);
      if (option == nullptr) return refused("unknown option " + quoted(argument));
      if (alone == nullptr) {
        alone = option;
        aloneAt = i;
      }
    } else {
      operands.push_back(argument);
    }
  }
  if (alone != nullptr) {
    if (arguments.size() > 1) {
      const std::string& first = arguments[aloneAt == 0 ? 1 : 0];  // the first other one
      return refused("unexpected argument " + quoted(first) + " with " +
                     quoted(arguments[aloneAt]));
    }
    CommandLine line;
    line.action = alone->action;
    return line;
  }
  CommandLine line;
  line.tail = commandTail(operands);
  return line;
}

std::string usageLine() {
  return "Usage: vorlix [OPTION | TAIL]";
}

std::string helpText(std::optional<CommandKind> command) {
  if (command) return transferHelpText(*command);
  return usageLine() +
         "\n"
         "Moves files over a serial line between this PC and a Model 100 or Tandy 200\n"
         "laptop.\n"
         "\n"
         "TAIL chooses the port and the speed, as on DOS:\n"
         "  PORT   1 to 4: COM1 to COM4 (default 1; any other number asks for the port)\n"
         "  T      a T or t among the first three characters: 19200 bit/s (default 9600)\n"
         "  So 'vorlix 2t' is COM2 at 19200 bit/s, 'vorlix t' COM1 at 19200 bit/s.\n"
         "\n"
         "Commands for scripts, without the full screen ('vorlix send --help' and\n"
         "'vorlix receive --help' tell more):\n"
         "  vorlix send [OPTION]... FILE|-     FILE (or standard input) to the laptop\n"
         "  vorlix receive [OPTION]... FILE|-  the laptop's save, into FILE (or stdout)\n"
         "\n"
         "Options:\n" +
         optionLines() +
         "Each option but '--' stands alone: nothing else may come with it.\n"
         "\n"
         "COMn is the device that VORLIX_COMn names, for example\n"
         "VORLIX_COM1=/dev/serial/by-id/usb-FTDI_...; unset, /dev/ttyS(n-1) when the\n"
         "kernel found a UART there; the numbers left go to the USB serial adapters of\n"
         "/dev/serial/by-id, in name order.\n"
         "VORLIX_DRIVER=pc runs the port through the PC UART driver on an emulated PC.\n"
         "Keys: R receive, S send, Q quit; Ctrl-\\ ends the program at once.\n"
         "\n"
         "Exit status: 0 after a quit or a failure stop (\"Error N at pgm-ctr: L\"), 1 when\n"
         "it cannot start (no terminal, or one smaller than 80x24), 2 for a command line\n"
         "it does not take. See vorlix(1) for the error numbers.\n";
}

std::string refusalText(const std::string& problem, std::optional<CommandKind> command) {
  const std::string help =
      command ? "vorlix " + commandName(*command) + " --help" : "vorlix --help";
  return "vorlix: " + problem + "\n" + (command ? transferUsageLine(*command) : usageLine()) +
         "\nTry '" + help + "' for more information.\n";
}

}  // namespace vorlix
