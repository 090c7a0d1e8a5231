#include "laptop-sim/SimRunner.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "laptop-sim/LaptopSaver.h"
#include "laptop-sim/LoadSession.h"
#include "laptop-sim/LoadSetup.h"
#include "laptop-sim/PtyPort.h"
#include "laptop-sim/TransferSummary.h"

namespace vorlix::laptopsim {

namespace {

constexpr std::size_t kSaveBurst = 64;
constexpr Nanos kLingerCheck = std::chrono::milliseconds(20);
constexpr Nanos kLingerGiveUp = std::chrono::seconds(2);

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string endName(LoadEnd end, bool byStopSignal) {
  switch (end) {
    case LoadEnd::EndOfFile:
      return "eof";
    case LoadEnd::Quiet:
      return "quiet";
    case LoadEnd::Stopped:
      return byStopSignal ? "stopped" : "signal";
    case LoadEnd::Finished:
      return "finished";
    case LoadEnd::Running:
      break;
  }
  return "running";
}

}  // namespace

SimRunner::SimRunner(const SimOptions& options, PtyPort& port, SignalEvents& signals,
                     std::ostream& report, std::ostream& notes)
    : options_(options),
      port_(port),
      signals_(signals),
      report_(report),
      notes_(notes),
      epoch_(std::chrono::steady_clock::now()) {}

int SimRunner::run() {
  bool allComplete = true;
  long loads = 0;
  for (long round = 0; !stop_ && (options_.repeat == 0 || round < options_.repeat); ++round) {
    for (const Action& action : options_.actions) {
      if (stop_) break;
      const bool complete = action.kind == ActionKind::Save ? runSave(action) : runLoad(++loads);
      allComplete = allComplete && complete;
    }
  }
  // A stop ends the run at once: what the PC has not read yet is lost with the pty.
  if (!stop_) lingerUntilRead();
  return allComplete ? 0 : 1;
}

void SimRunner::lingerUntilRead() {
  std::size_t unread = port_.unreadByPc();
  Nanos progressAt = now();
  // The kernel hands bytes from the master to the slave a moment after the write: one look at
  // an empty queue is not enough.
  int emptyLooks = 0;
  while (emptyLooks < 2) {
    if (wait(now() + kLingerCheck, false).signal == SimSignal::Stop) return;
    readMaster();  // nobody is listening any more
    const std::size_t left = port_.unreadByPc();
    emptyLooks = left == 0 ? emptyLooks + 1 : 0;
    if (left < unread) progressAt = now();
    unread = left;
    if (now() - progressAt > kLingerGiveUp) {
      notes_ << "laptop-sim: the PC left " << unread << " bytes unread; they are lost" << std::endl;
      return;
    }
  }
}

bool SimRunner::runSave(const Action& action) {
  if (!waitForStart(action)) return true;  // stopped before anything was sent
  const std::string file = readWholeFile(action.file);
  SaverSettings settings;
  settings.byteTime = saveByteTime(options_);
  settings.burst = options_.rate ? kSaveBurst : 1;
  settings.lag = static_cast<std::size_t>(options_.lag);
  settings.endWithEof = options_.sendEof;
  LaptopSaver saver(file, settings, now());
  pendingOut_.clear();
  while (!(saver.done() && pendingOut_.empty())) {
    const Woken woken = wait(pendingOut_.empty() ? saver.nextDue() : std::nullopt, false);
    if (woken.signal == SimSignal::Stop) {
      stop_ = true;
      break;
    }
    const Nanos at = now();
    // The laptop looks for XOFF before each byte (each burst) it sends.
    for (char c : readMaster()) saver.fromPc(static_cast<std::uint8_t>(c), at);
    flushOut();
    while (pendingOut_.empty()) {
      const std::string_view unit = saver.take(at);
      if (unit.empty()) break;
      pendingOut_.append(unit);
      flushOut();
    }
  }
  const bool complete = saver.done() && pendingOut_.empty();
  const std::size_t onLine = saver.sent() - pendingOut_.size();
  pendingOut_.clear();

  TransferSummary summary;
  summary.add("transfer", "save");
  summary.add("file", action.file);
  summary.addCount("bytes_sent", onLine);
  summary.addCount("bytes_total", saver.total());
  summary.addCount("xoff_count", saver.xoffReceived());
  summary.addCount("xon_count", saver.xonReceived());
  summary.addSeconds("elapsed_seconds", saver.lastSend() - saver.start());
  summary.addRate("rate", onLine, saver.lastSend() - saver.start());
  summary.add("result", complete ? "complete" : "cut short");
  report_ << summary.text() << std::endl;
  return complete;
}

bool SimRunner::runLoad(long number) {
  const std::string path = loadOutputPath(options_.out, number);
  std::ofstream out;
  if (!path.empty()) {
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  notes_ << "laptop-sim: loading, waiting for the PC to send" << std::endl;
  if (options_.opensWhenTold) {
    notes_ << "laptop-sim: press Enter or send SIGUSR1 to open COM:" << std::endl;
  }
  LoadSession session(loadSettingsFor(options_, number, now()));
  pendingOut_.clear();
  bool byStopSignal = false;
  while (!session.over()) {
    // Until a program told to wait has opened COM:, Enter or SIGUSR1 opens it.
    const bool awaitingOpen = options_.opensWhenTold && !session.loader().opened();
    const Woken woken = wait(session.nextEvent(), awaitingOpen && watchStdin_);
    const Nanos at = now();
    const bool opens =
        awaitingOpen && (woken.signal == SimSignal::Go || (woken.input && enterPressed()));
    // What the PC wrote after the open was asked for, it wrote to an open COM:.
    if (opens) session.open(at);
    session.lineRead(readMaster(), at);
    if (opens) {
      session.advance(at);
    } else if (woken.signal == SimSignal::Finish) {
      session.finishOnceArrived();
      session.advance(at);
    } else if (woken.signal) {
      byStopSignal = woken.signal == SimSignal::Stop;
      stop_ = stop_ || byStopSignal;
      session.stop(at);
    } else {
      session.advance(at);
    }
    pendingOut_ += session.takeSignals(at);
    flushOut();
    out << session.takeLoaded();
  }
  // Signals still on their way when the load ended reach the PC all the same, late (unless the
  // run is to stop).
  while (const auto due = stop_ ? std::nullopt : session.nextSignalDue()) {
    if (wait(due, false).signal == SimSignal::Stop) {
      stop_ = true;
      break;
    }
    readMaster();  // the load is over: nobody listens
    pendingOut_ += session.takeSignals(now());
    flushOut();
  }
  // A PC that does not read cannot hold up the end of the load.
  pendingOut_.clear();
  out.close();
  if (!path.empty() && !out) throw std::runtime_error("cannot write " + path);

  const LaptopLoader& loader = session.loader();
  const LoadCounts& counts = loader.counts();
  const Nanos elapsed =
      loader.firstArrival() ? *loader.lastActivity() - *loader.firstArrival() : Nanos{};
  // A load that missed its first bytes to a late open is not whole either.
  const bool whole = counts.lost == 0 && counts.beforeOpen == 0;
  const bool complete = whole && (options_.raw || session.end() == LoadEnd::EndOfFile);
  TransferSummary summary;
  summary.add("transfer", "load");
  if (!path.empty()) summary.add("out", path);
  if (options_.profile) summary.add("profile", std::string(options_.profile->name));
  if (options_.profile || options_.holdRandom) {
    summary.add("seed", std::to_string(loadSeed(options_, number)));
  }
  summary.addCount("bytes_received", counts.received);
  summary.addCount("bytes_loaded", counts.loaded);
  summary.addCount("bytes_lost", counts.lost);
  summary.addCount("flow_bytes_ignored", counts.flowIgnored);
  summary.addCount("bytes_before_open", counts.beforeOpen);
  summary.addCount("xoff_count", counts.xoffSent);
  summary.addCount("xon_count", counts.xonSent);
  summary.addCount("most_after_xoff", counts.mostAfterXoff);
  summary.addSeconds("elapsed_seconds", elapsed);
  summary.addRate("rate", counts.received, elapsed);
  summary.addRate("drain_rate", counts.taken, counts.busy);
  summary.addCount("holds", counts.holds);
  summary.addRate("rate_after_hold", counts.arrivedAfterHold, counts.afterHoldSpan);
  summary.add("end", endName(session.end(), byStopSignal));
  summary.add("result", complete ? "complete" : whole ? "cut short" : "lost bytes");
  report_ << summary.text() << std::endl;
  return complete;
}

bool SimRunner::waitForStart(const Action& action) {
  if (options_.startNow) return true;
  notes_ << "laptop-sim: press Enter or send SIGUSR1 to start saving " << action.file << std::endl;
  for (;;) {
    const Woken woken = wait(std::nullopt, watchStdin_);
    readMaster();  // the laptop is not listening yet
    if (woken.signal == SimSignal::Go) return true;
    if (woken.signal == SimSignal::Stop) {
      stop_ = true;
      return false;
    }
    if (woken.input && enterPressed()) return true;
  }
}

SimRunner::Woken SimRunner::wait(std::optional<Nanos> deadline, bool watchInput) {
  std::vector<pollfd> fds;
  short masterEvents = POLLIN;
  if (!pendingOut_.empty()) masterEvents |= POLLOUT;
  fds.push_back({port_.master(), masterEvents, 0});
  fds.push_back({signals_.descriptor(), POLLIN, 0});
  if (watchInput) fds.push_back({STDIN_FILENO, POLLIN, 0});
  timespec timeout{};
  timespec* timeoutArg = nullptr;
  if (deadline) {
    const Nanos left = std::max(Nanos{}, *deadline - now());
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    timeoutArg = &timeout;
  }
  if (ppoll(fds.data(), fds.size(), timeoutArg, nullptr) < 0 && errno != EINTR) fail("poll");
  Woken woken;
  if (fds[1].revents & POLLIN) woken.signal = signals_.take();
  woken.input = watchInput && fds[2].revents != 0;
  return woken;
}

bool SimRunner::enterPressed() {
  std::array<char, 256> typed{};
  const ssize_t got = ::read(STDIN_FILENO, typed.data(), typed.size());
  if (got <= 0) {
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) watchStdin_ = false;
    return false;
  }
  for (ssize_t i = 0; i < got; ++i) {
    if (typed[static_cast<std::size_t>(i)] == '\n') return true;
  }
  return false;
}

std::string SimRunner::readMaster() {
  std::string bytes;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = ::read(port_.master(), chunk.data(), chunk.size());
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got == 0 || errno == EAGAIN) {
      return bytes;
    } else {
      fail("cannot read the pty");
    }
  }
}

void SimRunner::flushOut() {
  while (!pendingOut_.empty()) {
    const ssize_t put = ::write(port_.master(), pendingOut_.data(), pendingOut_.size());
    if (put > 0) {
      pendingOut_.erase(0, static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && errno == EAGAIN) {
      return;
    } else {
      fail("cannot write the pty");
    }
  }
}

Nanos SimRunner::now() const {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now() - epoch_);
}

}  // namespace vorlix::laptopsim
