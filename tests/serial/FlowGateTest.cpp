// The XOFF/XON gate: what each byte from the far end changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ControlBytes.h"
#include "serial/FlowGate.h"

namespace vorlix::testsupport {
namespace {

using Change = FlowGate::Change;

struct GateCase {
  std::string bytes;
  std::vector<Change> changes;
  bool closedAfter;
  std::int64_t pauses;
};

TEST(FlowGate, EachByteChangesWhatTheTableSays) {
  const std::string xoff(1, kXoff);
  const std::string xon(1, kXon);
  const std::vector<GateCase> cases = {
      {xoff, {Change::Closed}, true, 1},
      {xoff + xon, {Change::Closed, Change::Opened}, false, 1},
      // An XON with no XOFF before it changes nothing; every other byte is the far end's text,
      // which leaves the gate as it was.
      {xon + "a" + std::string(1, kEndOfFile),
       {Change::None, Change::Other, Change::Other},
       false,
       0},
      // A second XOFF while closed is no new pause; a second XON while open changes nothing.
      {xoff + xoff + "z" + xon + xon,
       {Change::Closed, Change::None, Change::Other, Change::Opened, Change::None},
       false,
       1},
      {xoff + xon + xoff, {Change::Closed, Change::Opened, Change::Closed}, true, 2},
  };
  for (const GateCase& c : cases) {
    FlowGate gate;
    std::vector<Change> changes;
    for (char byte : c.bytes) changes.push_back(gate.take(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(changes, c.changes) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(gate.closed(), c.closedAfter);
    EXPECT_EQ(gate.pauses(), c.pauses);
  }
}

}  // namespace
}  // namespace vorlix::testsupport
