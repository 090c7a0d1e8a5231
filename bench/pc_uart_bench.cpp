// The emulated 8250 at line time, driven by the PC driver in real time: how close a polled send
// comes to the line rate, whether a continuous receive keeps up without overruns, and how much
// host CPU the emulation takes meanwhile (process CPU time / wall time).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "serial/LinkSettings.h"
#include "serial/pc/EventFdArrivals.h"
#include "serial/pc/cables/InMemoryLine.h"
#include "serial/pc/driver/PcPortDriver.h"
#include "serial/pc/machine/EmulatedPc.h"

namespace vorlix {
namespace {

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

LinkSettings settingsAt(long speed) {
  LinkSettings settings;
  settings.portNumber = 1;
  settings.speed = speed;
  settings.rtsRaised = false;
  settings.handshakeTimeoutMs = 0;
  return settings;
}

class CountingSink : public ReceiveSink {
 public:
  void storeReceivedByte(std::uint8_t byte, std::uint8_t lineErrors) override {
    if ((lineErrors & lineErrors::kOverrun) != 0) ++overruns;
    if (byte != static_cast<std::uint8_t>(count % 251)) ++outOfOrder;
    std::lock_guard lock(mutex);
    ++count;
    if (count >= target) done.notify_all();
  }
  void receptionEnded() override {}
  bool waitFor(long n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    target = n;
    return done.wait_for(lock, limit, [&] { return count >= target; });
  }

  std::atomic<long> overruns{0};
  std::atomic<long> outOfOrder{0};  // a byte lost shifts the rest
  std::mutex mutex;
  std::condition_variable done;
  long count = 0;
  long target = 0;
};

struct Machine {
  Machine() {
    EmulatedPcSetup setup;
    setup.ports[0] = &far;
    setup.timing = UartTiming{true, true};
    pc = std::make_unique<EmulatedPc>(setup);
    driver = std::make_unique<PcPortDriver>(*pc, arrivals);
  }
  ~Machine() {
    driver.reset();
    pc.reset();
  }
  InMemoryLine far;
  EventFdArrivals arrivals;
  std::unique_ptr<EmulatedPc> pc;
  std::unique_ptr<PcPortDriver> driver;
  CountingSink sink;
};

// state.range(0): bit/s; state.range(1): bytes sent.
void sendAtLineTime(benchmark::State& state) {
  const long speed = state.range(0);
  const auto bytes = static_cast<std::size_t>(state.range(1));
  double fraction = 0;
  double cpu = 0;
  for (auto _ : state) {
    Machine machine;
    machine.driver->start(1, settingsAt(speed), machine.sink);
    const double cpuBefore = processCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes; ++i) {
      machine.driver->sendByte(1, static_cast<std::uint8_t>(i));
    }
    machine.pc->waitForTransmitter(1);
    const auto end = std::chrono::steady_clock::now();
    cpu = (processCpuSeconds() - cpuBefore) / std::chrono::duration<double>(end - begin).count();
    const auto times = machine.far.transmitTimes();
    const double span = std::chrono::duration<double>(times.back() - times.front()).count();
    const double ideal =
        static_cast<double>(bytes - 1) * 1e-9 * static_cast<double>(machine.pc->characterTime(1));
    fraction = ideal / span;
    if (times.size() != bytes) state.SkipWithError("bytes went missing");
    machine.driver->stop(1, false);
  }
  state.counters["line_fraction"] = fraction;
  state.counters["bytes_per_s"] = fraction * static_cast<double>(speed) / 10.0;
  state.counters["host_cpu"] = cpu;
}

// state.range(0): bit/s; state.range(1): bytes arriving back to back.
void receiveAtLineTime(benchmark::State& state) {
  const long speed = state.range(0);
  const long bytes = state.range(1);
  long overruns = 0;
  long lost = 0;
  double fraction = 0;
  double cpu = 0;
  for (auto _ : state) {
    Machine machine;
    machine.driver->start(1, settingsAt(speed), machine.sink);
    std::string stream;
    for (long i = 0; i < bytes; ++i) stream.push_back(static_cast<char>(i % 251));
    const double cpuBefore = processCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    machine.far.send(stream);
    const double seconds =
        static_cast<double>(bytes) * 1e-9 * static_cast<double>(machine.pc->characterTime(1));
    machine.sink.waitFor(bytes,
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 2000));
    const auto end = std::chrono::steady_clock::now();
    const double took = std::chrono::duration<double>(end - begin).count();
    cpu = (processCpuSeconds() - cpuBefore) / took;
    fraction = seconds / took;
    machine.pc->settle();
    machine.driver->stop(1, false);
    overruns = machine.sink.overruns;
    std::lock_guard lock(machine.sink.mutex);
    lost = bytes - machine.sink.count;
    if (machine.sink.outOfOrder != 0 && lost == 0) state.SkipWithError("bytes out of order");
  }
  state.counters["overruns"] = static_cast<double>(overruns);
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["line_fraction"] = fraction;
  state.counters["host_cpu"] = cpu;
}

BENCHMARK(sendAtLineTime)
    ->Args({9600, 1000})
    ->Args({19200, 2000})
    ->Args({115200, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(receiveAtLineTime)
    ->Args({9600, 2000})
    ->Args({19200, 10000})
    ->Args({115200, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace vorlix
