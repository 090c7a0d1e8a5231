#pragma once
// Runs the transfers of the command line in real time on the pty: each save waits for its
// start (Enter on stdin, SIGUSR1, or at once), then sends through a LaptopSaver; each load
// listens at once and runs a LoadSession, writing what is loaded to its output file (SIGUSR1
// ends it at once, SIGUSR2 once everything read from the PC has arrived; a load whose program
// opens COM: when told opens it on the first Enter or SIGUSR1). After
// each transfer its summary goes to `report`; prompts go to `notes`. SIGTERM, SIGINT or SIGHUP
// ends the current transfer (it is reported) and the run at once. Otherwise, before run()
// returns it waits until the PC has read everything sent to it, since ending closes the master
// and loses the rest; it gives up when the PC reads nothing for a few seconds or on a stop.
// run() gives the exit code: 0 when every transfer completed, 1 when one was cut short or a
// load lost bytes (or a load that should end at the byte 26 did not). I/O failures throw.
#include <iosfwd>
#include <optional>
#include <string>

#include "laptop-sim/SignalEvents.h"
#include "laptop-sim/SimOptions.h"
#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

class PtyPort;

class SimRunner {
 public:
  SimRunner(const SimOptions& options, PtyPort& port, SignalEvents& signals, std::ostream& report,
            std::ostream& notes);

  int run();

 private:
  struct Woken {
    bool input = false;  // stdin has something (or has ended)
    std::optional<SimSignal> signal;
  };

  void lingerUntilRead();
  bool runSave(const Action& action);
  bool runLoad(long number);
  bool waitForStart(const Action& action);
  Woken wait(std::optional<Nanos> deadline, bool watchInput);
  bool enterPressed();
  std::string readMaster();
  void flushOut();
  Nanos now() const;

  const SimOptions& options_;
  PtyPort& port_;
  SignalEvents& signals_;
  std::ostream& report_;
  std::ostream& notes_;
  std::chrono::steady_clock::time_point epoch_;
  std::string pendingOut_;  // bytes for the PC that the pty has not taken yet
  bool watchStdin_ = true;
  bool stop_ = false;
};

}  // namespace vorlix::laptopsim
