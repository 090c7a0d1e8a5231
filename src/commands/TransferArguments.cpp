#include "commands/TransferArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "serial/XoffLatency.h"

namespace vorlix {

namespace {

enum class OptionId {
  Port,
  Speed,
  Eof,
  NoEof,
  Raw,
  Append,
  UntilQuiet,
  Quiet,
  Trace,
  Latency,
  Help,
  Co,
  CoName,
  Model
};

struct TransferOption {
  OptionId id;
  const char* longName;
  const char* shortName;  // empty: none
  const char* valueName;  // empty: takes no value
  bool forSend;
  bool forReceive;
  const char* help;
};

constexpr TransferOption kTransferOptions[] = {
    {OptionId::Port, "--port", "-p", "N|PATH", true, true,
     "COM1 to COM4 (1 to 4; default 1), or a device path"},
    {OptionId::Speed, "--speed", "-s", "BPS", true, true, "9600 (the default) or 19200"},
    {OptionId::Eof, "--eof", "", "", true, false, "end with the byte 26, always"},
    {OptionId::NoEof, "--no-eof", "", "", true, false,
     "no 26 at the end (default: unless FILE ends in 26)"},
    {OptionId::Raw, "--raw", "", "", true, false,
     "a tokenised BASIC program as bytes, not as text"},
    {OptionId::Append, "--append", "", "", false, true,
     "add to FILE at its old end mark (26), as \"A\" does"},
    {OptionId::UntilQuiet, "--until-quiet", "", "SECONDS", false, true,
     "end on a line quiet that long, with or without 26"},
    {OptionId::Co, "--co", "", "", true, false, "FILE is a .CO program: a BASIC loader first"},
    {OptionId::CoName, "--co", "", "NAME", false, true,
     "the laptop's NAME.CO into FILE, by a dumper"},
    {OptionId::Model, "--model", "", "MODEL", true, true,
     "with --co: m100 (default), m102, kc85, t200"},
    {OptionId::Quiet, "--quiet", "-q", "", true, true,
     "no instructions, progress or summary but failures"},
    {OptionId::Trace, "--trace", "", "FILE", true, false,
     "write every XOFF, XON and change of pace to FILE"},
    {OptionId::Latency, "--latency", "", "MS", true, false,
     "how late XOFF comes back, ms (16; 26 for VirtualT)"},
    {OptionId::Help, "--help", "-h", "", true, true, "print this help and exit"},
};

// The longest quiet a receive can be asked to wait for: an hour.
constexpr double kLongestQuietSeconds = 3600;

bool takes(const TransferOption& option, CommandKind kind) {
  return kind == CommandKind::Send ? option.forSend : option.forReceive;
}

const TransferOption* findOption(CommandKind kind, const std::string& name) {
  const auto* found =
      std::find_if(std::begin(kTransferOptions), std::end(kTransferOptions), [&](const auto& o) {
        return takes(o, kind) &&
               (name == o.longName || (*o.shortName != '\0' && name == o.shortName));
      });
  return found == std::end(kTransferOptions) ? nullptr : found;
}

// In a word of short options ("-qp1"), how many letters after the "-" are options without a
// value; the letter after them, if any, is an option that takes the rest of the word (or the
// next argument) as its value. npos when a letter names no option of the command.
std::size_t leadingFlags(CommandKind kind, const std::string& word) {
  for (std::size_t k = 1; k < word.size(); ++k) {
    const TransferOption* option = findOption(kind, std::string("-") + word[k]);
    if (option == nullptr || *option->shortName == '\0') return std::string::npos;
    if (*option->valueName != '\0') return k - 1;
  }
  return word.size() - 1;
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A problem, or "" when the value was taken.
std::string applyValue(OptionId id, const std::string& value, TransferOptions& options) {
  switch (id) {
    case OptionId::Port:
      if (value.empty()) return "invalid port '' (1 to 4, or a device's path)";
      if (value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
        options.portNumber = value[0] - '0';
        options.devicePath.clear();
      } else {
        options.portNumber = 1;
        options.devicePath = value;
      }
      return "";
    case OptionId::Speed:
      if (value != "9600" && value != "19200") {
        return "invalid speed " + quoted(value) + " (9600 or 19200)";
      }
      options.fast = value == "19200";
      return "";
    case OptionId::CoName:
      options.machineCode = true;
      options.laptopName = value;
      return "";
    case OptionId::Model: {
      const std::optional<LaptopModel> model = laptopModelNamed(value);
      if (!model) return "invalid model " + quoted(value) + " (" + laptopModelChoices() + ")";
      options.model = *model;
      return "";
    }
    case OptionId::UntilQuiet: {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      const bool number = !value.empty() && end == value.c_str() + value.size() &&
                          (allDigits(value.substr(0, 1)) || value[0] == '.');
      if (!number || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestQuietSeconds) {
        return "invalid time " + quoted(value) + " for '--until-quiet' (seconds, up to 3600)";
      }
      options.untilQuiet = std::chrono::milliseconds(std::max(1L, std::lround(seconds * 1000)));
      return "";
    }
    case OptionId::Trace:
      if (value.empty()) return "invalid trace file '' (a file's path)";
      options.tracePath = value;
      return "";
    case OptionId::Latency:
      options.xoffLatency = readXoffLatency(value);
      if (!options.xoffLatency) {
        return "invalid latency " + quoted(value) + " for '--latency' (milliseconds, 0 to 1000)";
      }
      return "";
    default:
      return "";
  }
}

void applyFlag(OptionId id, TransferArguments& read) {
  switch (id) {
    case OptionId::Eof:
      read.options.endOfFile = EndOfFileChoice::Always;
      break;
    case OptionId::NoEof:
      read.options.endOfFile = EndOfFileChoice::Never;
      break;
    case OptionId::Raw:
      read.options.raw = true;
      break;
    case OptionId::Append:
      read.options.append = true;
      break;
    case OptionId::Co:
      read.options.machineCode = true;
      break;
    case OptionId::Quiet:
      read.options.quiet = true;
      break;
    case OptionId::Help:
      read.help = true;
      break;
    default:
      break;
  }
}

TransferArguments refused(std::string problem) {
  TransferArguments read;
  read.problem = std::move(problem);
  return read;
}

}  // namespace

TransferArguments readTransferArguments(CommandKind kind, const std::vector<std::string>& tail) {
  TransferArguments read;
  read.options.kind = kind;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const std::string& argument = tail[i];
    if (optionsEnded || argument == kStandardStream || argument.empty() || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const bool longForm = argument.rfind("--", 0) == 0;
    // "--name=value" gives its value in the same argument, and so does "-pVALUE"; "-qp1" is
    // "-q -p 1", as getopt reads them.
    std::size_t valueAt = longForm ? argument.find('=') : std::string::npos;
    std::string name = argument.substr(0, valueAt);
    if (!longForm && argument.size() > 2) {
      const std::size_t flags = leadingFlags(kind, argument);
      if (flags == std::string::npos) return refused("unknown option " + quoted(argument));
      for (std::size_t k = 1; k <= flags; ++k) {
        applyFlag(findOption(kind, std::string("-") + argument[k])->id, read);
      }
      if (flags + 1 == argument.size()) continue;
      name = std::string("-") + argument[flags + 1];
      if (flags + 2 < argument.size()) valueAt = flags + 1;
    }
    const TransferOption* option = findOption(kind, name);
    if (option == nullptr) return refused("unknown option " + quoted(argument));
    if (*option->valueName == '\0') {
      if (valueAt != std::string::npos) {
        return refused("option " + quoted(name) + " takes no value");
      }
      applyFlag(option->id, read);
      continue;
    }
    std::string value;
    if (valueAt != std::string::npos) {
      value = argument.substr(valueAt + 1);
    } else if (i + 1 < tail.size()) {
      value = tail[++i];
    } else {
      return refused("option " + quoted(name) + " needs a value (" + option->valueName + ")");
    }
    if (std::string problem = applyValue(option->id, value, read.options); !problem.empty()) {
      return refused(problem);
    }
  }
  if (read.help) return read;
  if (operands.empty()) {
    return refused(kind == CommandKind::Send ? "missing FILE to send (or - for standard input)"
                                             : "missing FILE to receive into (or - for standard "
                                               "output)");
  }
  if (operands.size() > 1) return refused("unexpected argument " + quoted(operands[1]));
  read.options.file = operands[0];
  if (read.options.machineCode && read.options.standardStream()) {
    return refused("'--co' needs a FILE, not " +
                   std::string(kind == CommandKind::Send ? "standard input" : "standard output"));
  }
  if (read.options.machineCode && read.options.append) {
    return refused("'--co' and '--append' do not go together");
  }
  if (read.options.append && read.options.standardStream()) {
    return refused("'--append' needs a FILE, not standard output");
  }
  return read;
}

std::string commandName(CommandKind kind) {
  return kind == CommandKind::Send ? "send" : "receive";
}

std::string transferUsageLine(CommandKind kind) {
  return "Usage: vorlix " + commandName(kind) + " [OPTION]... FILE|-";
}

std::string transferHelpText(CommandKind kind) {
  std::string text = transferUsageLine(kind) + "\n";
  if (kind == CommandKind::Send) {
    text +=
        "Sends FILE (or standard input for '-') to the laptop with the full screen's\n"
        "XOFF/XON flow control and pace, then the byte 26. Start the laptop's load first.\n"
        "A tokenised BASIC program (.BA from a disk or an archive) goes as the text LIST\n"
        "shows, which BASIC's LOAD reads; one that does not parse is refused.\n"
        "With --co, FILE.CO goes as a machine-code program: the laptop LOADs a BASIC\n"
        "loader from COM:, RUNs it, and it saves the program with SAVEM as FILE.CO.\n";
  } else {
    text +=
        "Stores every byte the laptop saves into FILE (or standard output for '-'), the\n"
        "byte 26 kept; ends once the 26 has come and the line has been quiet for 1 s\n"
        "or has closed. An existing FILE is refused unless --append is given.\n"
        "With --co NAME, the laptop LOADs a BASIC dumper from COM: and RUNs it; it sends\n"
        "NAME.CO in checked lines, and FILE is written as a .CO file once all are good.\n";
  }
  text += "\nOptions:\n";
  for (const TransferOption& option : kTransferOptions) {
    if (!takes(option, kind)) continue;
    std::string names = *option.shortName != '\0' ? std::string(option.shortName) + ", " : "    ";
    names += option.longName;
    if (*option.valueName != '\0') names += std::string(" ") + option.valueName;
    names.resize(std::max<std::size_t>(names.size() + 2, 28), ' ');
    text += "  " + names + option.help + "\n";
  }
  text +=
      "\n"
      "Progress goes to standard error while it is a terminal; a summary at the end.\n"
      "Exit status: 0 done, 1 a failure (\"vorlix: error N: ...\"), 2 a command line\n"
      "it does not take, 129, 130 or 143 after SIGHUP, SIGINT (Ctrl-C) or SIGTERM.\n";
  return text;
}

}  // namespace vorlix
