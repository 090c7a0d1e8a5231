#include "commands/posix/CommandProgram.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "commands/CoReceiveCommand.h"
#include "commands/CoSendCommand.h"
#include "commands/CommandServices.h"
#include "commands/ErrorMeaning.h"
#include "commands/ReceiveCommand.h"
#include "commands/SendCommand.h"
#include "commands/posix/StandardStreams.h"
#include "core/ChannelList.h"
#include "core/Failure.h"
#include "core/posix/StopSignals.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/LinuxFileSystem.h"
#include "serial/SteadyLinkClock.h"

namespace vorlix {

namespace {

// The user's environment, with COM1 served by the device named on the command line: the
// driver finds it as it finds any VORLIX_COM1, and the environment itself stays untouched.
PortLocator::Environment environmentFor(const TransferOptions& options) {
  if (options.devicePath.empty()) return [](const char* name) { return std::getenv(name); };
  const std::string variable = PortLocator::variableName(1);
  return [path = options.devicePath, variable](const char* name) -> const char* {
    return name == variable ? path.c_str() : std::getenv(name);
  };
}

// "COM1: /dev/ttyUSB0", or the path named on the command line.
std::string portName(const TransferOptions& options, const PortLocator::Environment& environment) {
  if (!options.devicePath.empty()) return options.devicePath;
  const std::string com = "COM" + std::to_string(options.portNumber);
  const PortLocation location = PortLocator(environment).locate(options.portNumber);
  return com + ": " + (location.path.empty() ? "no device" : location.path);
}

int runCommand(const TransferOptions& options, const DriverMaker& makeDriver) {
  ChannelList channels;
  StopSignals stopSignals(channels);
  const PortLocator::Environment environment = environmentFor(options);
  std::unique_ptr<PortDriver> driver = makeDriver(environment);
  LinuxFileSystem fileSystem;
  DiskFiles files(channels, fileSystem);
  StandardInput input(STDIN_FILENO, stopSignals.stopDescriptor());
  StandardOutput output(STDOUT_FILENO);
  StandardError status(STDERR_FILENO);
  CommandServices services{channels,
                           *driver,
                           fileSystem,
                           files,
                           input,
                           output,
                           status,
                           [](SerialLink& link) { return std::make_unique<SteadyLinkClock>(link); },
                           portName(options, environment)};
  const bool send = options.kind == CommandKind::Send;
  CommandOutcome outcome{};
  if (options.machineCode) {
    outcome = send ? coSendCommand(options, services) : coReceiveCommand(options, services);
  } else {
    outcome = send ? sendCommand(options, services) : receiveCommand(options, services);
  }
  channels.closeAllIgnoringFailures();
  return exitStatus(outcome, stopSignals.signalNumber());
}

}  // namespace

int runTransferCommand(const TransferOptions& options, const DriverMaker& makeDriver) {
  try {
    return runCommand(options, makeDriver);
  } catch (const Failure& failure) {
    // The transfers tell their own failures: one that leaves them came from start-up (the
    // signals' or the driver's descriptors).
    StandardError(STDERR_FILENO).write(failureLine(failure.number(), "start-up"));
    return exitStatus(CommandOutcome::Failed, 0);
  }
}

}  // namespace vorlix
