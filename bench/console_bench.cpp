// The byte counter of a transfer, redrawn on every pass of its loop: moveCursor + printNumber
// through the Console and the terminal display, written to /dev/null. The counters show the
// bytes sent to the terminal per update.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "console/Console.h"
#include "console/terminal/TerminalDisplay.h"

namespace vorlix {
namespace {

class NoKeys : public Keyboard, public Readiness {
 public:
  std::optional<Key> pollKey() override { return std::nullopt; }
  Key waitKey() override { throw std::logic_error("no keys in a benchmark"); }
  Readiness& readiness() override { return *this; }
  bool isReady() override { return false; }
  int wakeDescriptor() const override { return -1; }
};

struct CounterScreen {
  CounterScreen()
      : fd(::open("/dev/null", O_WRONLY)),
        display(fd, TerminalStart::from(TerminalSize{25, 80}, Position{1, 1})),
        console(display, keys) {
    console.clearScreen();
    console.moveCursor(20, 20);
    console.printText("Bytes: ");
  }
  ~CounterScreen() { ::close(fd); }
  void update(float value) {
    console.moveCursor(20, 29);
    console.printNumber(value);
  }

  int fd;
  NoKeys keys;
  TerminalDisplay display;
  Console console;
};

// Runs `next` for the value of each update and reports bytes per update.
template <class Next>
void counterUpdates(benchmark::State& state, Next next) {
  CounterScreen screen;
  float value = 1000;
  screen.update(value);
  std::uint64_t before = screen.display.bytesWritten();
  for (auto _ : state) {
    value = next(value);
    screen.update(value);
  }
  double updates = static_cast<double>(state.iterations());
  state.counters["bytes_per_update"] =
      static_cast<double>(screen.display.bytesWritten() - before) / updates;
}

void CounterSameDigits(benchmark::State& state) {
  counterUpdates(state, [](float v) { return v; });
}
BENCHMARK(CounterSameDigits);

void CounterOneDigitChanged(benchmark::State& state) {
  counterUpdates(state, [](float v) { return v == 1000 ? 1001.0f : 1000.0f; });
}
BENCHMARK(CounterOneDigitChanged);

// As a receive counts: up by a line's worth each pass, often more than one digit changing.
void CounterCountingUp(benchmark::State& state) {
  counterUpdates(state, [](float v) { return v + 37; });
}
BENCHMARK(CounterCountingUp);

}  // namespace
}  // namespace vorlix
