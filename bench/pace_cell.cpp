// One cell of the send's pace matrix (tests/serial/PaceMatrix.h), named as pace_matrix names
// it, loaded by vorlix on virtual time: its trace (time in ms, bytes sent, event), then the
// bytes the laptop lost and the rate. To see why a cell of the table is slow. With FIXED=PACE
// in the environment the plain sender at PACE bytes a second loads it instead, as the sweep's
// fixed paces do.
//   pace_cell "laptop-sim late-xon, lines of 42 B, 0 ms, no hold, 19200" [SIZE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serial/PaceMatrix.h"

namespace {

using namespace vorlix;
using namespace vorlix::testsupport::pacematrix;

class PrintedTrace : public SendTrace {
 public:
  void xoff(Nanos at, std::int64_t sent) override {
    std::puts(traceLine(at, sent, kTraceXoff).c_str());
  }
  void xon(Nanos at, std::int64_t sent) override {
    std::puts(traceLine(at, sent, kTraceXon).c_str());
  }
  void pace(Nanos at, std::int64_t sent, double rate, std::string_view reason) override {
    std::puts(traceLine(at, sent, tracePaceEvent(rate, reason)).c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: pace_cell CELL [SIZE]\n", stderr);
    return 2;
  }
  const std::string wanted = argv[1];
  const long asked = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  const Axes axes = standardAxes(asked >= 1024 ? static_cast<std::size_t>(asked) : 8192);
  for (const Profile& profile : axes.profiles) {
    for (const Program& program : axes.programs) {
      for (const Latency& latency : axes.latencies) {
        for (const Holds& holds : axes.holds) {
          for (long speed : axes.speeds) {
            const std::string name = profile.name + ", " + program.name + ", " + latency.name +
                                     ", " + holds.name + ", " + std::to_string(speed);
            if (name != wanted) continue;
            PrintedTrace trace;
            const laptopsim::LoadSettings settings =
                cellSettings(profile, latency, holds, speed, program.text.size());
            const char* fixed = std::getenv("FIXED");
            const Load load =
                fixed ? loadAtFixedPace(settings, std::strtod(fixed, nullptr), program.text, &trace)
                      : loadByVorlix(settings, speed, program.text, &trace);
            std::printf("lost %zu\n", load.lost);
            std::printf("%.0f B/s, %s\n", load.rate(), load.whole ? "whole" : "NOT WHOLE");
            return 0;
          }
        }
      }
    }
  }
  std::fprintf(stderr, "pace_cell: no cell '%s'\n", wanted.c_str());
  return 1;
}
