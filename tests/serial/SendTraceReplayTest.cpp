// A trace holds what steered a send: its XOFF and XON times, replayed into a fresh sender on
// virtual time without any laptop, make the pace take the very same steps, so a user's trace
// shows exactly why a send ran as it did.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/ChannelList.h"
#include "core/ControlBytes.h"
#include "serial/FakePortDriver.h"
#include "serial/FlowSender.h"
#include "serial/PaceMatrix.h"
#include "serial/SendTrace.h"
#include "serial/SerialLink.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport {
namespace {

using Nanos = LinkClock::Nanos;

// Keeps the lines a trace file would hold.
class TraceText : public SendTrace {
 public:
  void xoff(Nanos at, std::int64_t sent) override {
    lines.push_back(traceLine(at, sent, kTraceXoff));
  }
  void xon(Nanos at, std::int64_t sent) override {
    lines.push_back(traceLine(at, sent, kTraceXon));
  }
  void pace(Nanos at, std::int64_t sent, double rate, std::string_view reason) override {
    lines.push_back(traceLine(at, sent, tracePaceEvent(rate, reason)));
  }
  std::vector<std::string> lines;
};

struct Line {
  Nanos at{};
  long long sent = 0;
  std::string event;
};

Line parse(const std::string& text) {
  Line line;
  std::istringstream in(text);
  long long ms = 0;
  long long nanos = 0;
  char point = 0;
  in >> ms >> point >> nanos >> line.sent;
  line.at = Nanos(ms * 1'000'000 + nanos);
  std::getline(in >> std::ws, line.event);
  return line;
}

// The sender fed only the trace's XOFF and XON, each at its line's time.
std::vector<std::string> replay(const std::vector<std::string>& trace, std::size_t size,
                                Nanos xoffLatency) {
  FakePortDriver driver;
  ChannelList channels;
  SerialLink& link = SerialLink::open(channels, driver, "com1:19200,n,8,1,ds,rs,cs,cd", 1, 1024);
  VirtualLinkClock clock;
  for (const std::string& text : trace) {
    const Line line = parse(text);
    if (line.event != kTraceXoff && line.event != kTraceXon) continue;
    const char byte = line.event == kTraceXoff ? kXoff : kXon;
    clock.at(line.at, [&driver, byte] { driver.receive(1, std::string(1, byte)); });
  }
  TraceText again;
  FlowSender sender(link, clock, std::nullopt, xoffLatency);
  sender.traceTo(&again);
  sender.send(std::string(size, 'r'));
  return again.lines;
}

struct ReplayCase {
  std::string name;
  std::size_t profile;
  std::size_t program;
  std::size_t latency;
  std::size_t holds;
};
void PrintTo(const ReplayCase& c, std::ostream* os) {
  *os << c.name;
}

class SendTraceReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(SendTraceReplay, TakesTheSameStepsAsTheSendItCameFrom) {
  const ReplayCase& c = GetParam();
  const pacematrix::Axes axes = pacematrix::standardAxes(6000);
  const std::string& program = axes.programs[c.program].text;
  TraceText original;
  const laptopsim::LoadSettings settings =
      pacematrix::cellSettings(axes.profiles[c.profile], axes.latencies[c.latency],
                               axes.holds[c.holds], 19200, program.size());
  const pacematrix::Load load = pacematrix::loadByVorlix(settings, 19200, program, &original);
  ASSERT_TRUE(load.whole);
  ASSERT_GT(load.xoffs, 2u);
  // The byte 26 the load ended with is one more byte.
  EXPECT_EQ(replay(original.lines, program.size() + 1, pacematrix::toldLatency(settings)),
            original.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendTraceReplay,
    ::testing::Values(ReplayCase{"BASIC behind 16 ms", 0, 0, 4, 0},
                      ReplayCase{"BASIC, varied lines, a 4 ms tick, random holds", 0, 1, 6, 2},
                      ReplayCase{"BASIC behind 8 ms, one hold", 0, 0, 3, 1}));

}  // namespace
}  // namespace vorlix::testsupport
