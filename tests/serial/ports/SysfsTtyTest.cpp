// How late a tty passes on the far end's bytes, as sysfs tells it: an adapter's latency timer
// and the USB host's hand-over, a UART on the board, nothing for the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/SysfsTty.h"

namespace vorlix::testsupport {
namespace {

using std::chrono::milliseconds;

struct LatencyCase {
  std::string name;
  std::function<void(FakeSystemTree&)> arrange;
  std::string kernelName;
  std::optional<milliseconds> latency;
};
void PrintTo(const LatencyCase& c, std::ostream* os) {
  *os << c.name;
}

class KnownReadLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(KnownReadLatency, ComesFromWhatSysfsTells) {
  const LatencyCase& c = GetParam();
  FakeSystemTree tree;
  c.arrange(tree);
  EXPECT_EQ(knownReadLatency(tree.roots(), c.kernelName), c.latency);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownReadLatency,
    ::testing::Values(
        LatencyCase{
            "an FTDI adapter at 1 ms",
            [](FakeSystemTree& tree) { tree.addAdapter("usb-FTDI-1", "ttyUSB0", "ftdi_sio", 1); },
            "ttyUSB0", milliseconds(5)},
        LatencyCase{
            "an FTDI adapter left at 16 ms",
            [](FakeSystemTree& tree) { tree.addAdapter("usb-FTDI-2", "ttyUSB1", "ftdi_sio", 16); },
            "ttyUSB1", milliseconds(20)},
        LatencyCase{
            "an adapter without a timer",
            [](FakeSystemTree& tree) { tree.addAdapter("usb-CP2102-1", "ttyUSB2", "cp210x"); },
            "ttyUSB2", std::nullopt},
        LatencyCase{"a timer that reads past any chip's setting",
                    [](FakeSystemTree& tree) {
                      tree.addAdapter("usb-FTDI-3", "ttyUSB3", "ftdi_sio", 1000);
                    },
                    "ttyUSB3", std::nullopt},
        LatencyCase{"a 16550A on the board", [](FakeSystemTree& tree) { tree.addUart(0, 4); },
                    "ttyS0", milliseconds(8)},
        LatencyCase{"a ttyS with no UART found", [](FakeSystemTree& tree) { tree.addUart(1, 0); },
                    "ttyS1", std::nullopt},
        LatencyCase{"a name sysfs does not know", [](FakeSystemTree&) {}, "3", std::nullopt}));

}  // namespace
}  // namespace vorlix::testsupport
