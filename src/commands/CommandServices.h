#pragma once
// What the commands work with, built by the program (or a test): the channel list, the port
// driver, the disk, standard input and output, standard error, and the clock a link's waits
// run on (the steady clock in the program, virtual time in tests).
#include <string>

#include "commands/CommandStreams.h"
#include "core/ChannelList.h"
#include "diskfiles/DiskFiles.h"
#include "diskfiles/FileSystem.h"
#include "serial/LinkClock.h"
#include "serial/PortDriver.h"

namespace vorlix {

struct CommandServices {
  ChannelList& channels;
  PortDriver& driver;
  FileSystem& fileSystem;
  DiskFiles& files;
  ByteSource& standardInput;
  ByteSink& standardOutput;
  StatusOutput& status;
  LinkClockMaker makeClock;
  // The port as a failure names it, e.g. "COM1: /dev/ttyUSB0".
  std::string portName;
};

// How a command ended.
enum class CommandOutcome { Done, Failed, Stopped };

// 0 done, 1 failed; after a stop 128 + the signal's number, as a shell gives a command a
// signal ended (130 when no signal is known).
int exitStatus(CommandOutcome outcome, int signalNumber);

}  // namespace vorlix
