// Which device each COM number gets, over fake sysfs and /dev trees: the variables first, then
// the built-in UARTs the kernel found, then the USB adapters of /dev/serial/by-id in name order.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/PortLocator.h"

namespace vorlix::testsupport {
namespace {

struct Adapter {
  std::string byId;
  std::string kernelName;
};

struct Expected {
  std::string path;  // relative to the fake /dev; empty for none
  PortSource source;
};

struct LocatorCase {
  std::string name;
  std::vector<std::pair<int, int>> uarts;     // ttyS index, type
  std::vector<Adapter> adapters;              // made in this order, found in name order
  std::map<std::string, std::string> values;  // VORLIX_COMn; "@x" is the fake /dev/x
  std::array<Expected, 4> ports;
};

constexpr auto kNone = PortSource::None;
constexpr auto kVariable = PortSource::Variable;
constexpr auto kUart = PortSource::BuiltInUart;
constexpr auto kAdapter = PortSource::UsbAdapter;

const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
const std::string kProlific = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";
const std::string kSilabs = "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_0001-if00-port0";

const LocatorCase kCases[] = {
    {"NoUartAndOneAdapter",
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {{kFtdi, "ttyUSB0"}},
     {},
     {{{"serial/by-id/" + kFtdi, kAdapter}, {"", kNone}, {"", kNone}, {"", kNone}}}},
    {"TwoAdaptersInNameOrder",
     {{0, 0}},
     {{kSilabs, "ttyUSB0"}, {kFtdi, "ttyUSB1"}},
     {},
     {{{"serial/by-id/" + kFtdi, kAdapter},
       {"serial/by-id/" + kSilabs, kAdapter},
       {"", kNone},
       {"", kNone}}}},
    {"ARealTtyS0AndAnAdapter",
     {{0, 4}, {1, 0}},
     {{kFtdi, "ttyUSB0"}},
     {},
     {{{"ttyS0", kUart}, {"serial/by-id/" + kFtdi, kAdapter}, {"", kNone}, {"", kNone}}}},
    {"UartsKeepTheirNumbersAndAdaptersFillTheGaps",
     {{0, 0}, {1, 4}, {2, 0}, {3, 14}},
     {{kFtdi, "ttyUSB0"}, {kProlific, "ttyUSB1"}, {kSilabs, "ttyUSB2"}},
     {},
     {{{"serial/by-id/" + kFtdi, kAdapter},
       {"ttyS1", kUart},
       {"serial/by-id/" + kProlific, kAdapter},
       {"ttyS3", kUart}}}},
    {"TheVariableWinsOverAUartAndAnAdapter",
     {{0, 4}},
     {{kFtdi, "ttyUSB0"}},
     {{"VORLIX_COM1", "@m100"}, {"VORLIX_COM2", "@pts/7"}},
     {{{"m100", kVariable},
       {"pts/7", kVariable},
       {"serial/by-id/" + kFtdi, kAdapter},
       {"", kNone}}}},
    {"AnEmptyVariableNamesNoDeviceAndIsNotFilled",
     {},
     {{kFtdi, "ttyUSB0"}},
     {{"VORLIX_COM1", ""}},
     {{{"", kVariable}, {"serial/by-id/" + kFtdi, kAdapter}, {"", kNone}, {"", kNone}}}},
    {"AnAdapterAVariableNamesIsNotHandedOutAgain",
     {},
     {{kFtdi, "ttyUSB0"}, {kSilabs, "ttyUSB1"}},
     {{"VORLIX_COM3", "@ttyUSB0"}},
     {{{"serial/by-id/" + kSilabs, kAdapter}, {"", kNone}, {"ttyUSB0", kVariable}, {"", kNone}}}},
    {"MoreAdaptersThanNumbers",
     {{0, 4}, {1, 4}, {2, 4}},
     {{kFtdi, "ttyUSB0"}, {kSilabs, "ttyUSB1"}},
     {},
     {{{"ttyS0", kUart}, {"ttyS1", kUart}, {"ttyS2", kUart}, {"serial/by-id/" + kFtdi, kAdapter}}}},
    {"NothingAtAll", {}, {}, {}, {{{"", kNone}, {"", kNone}, {"", kNone}, {"", kNone}}}},
};

void PrintTo(const LocatorCase& c, std::ostream* os) {
  *os << c.name;
}

class PortLocatorCases : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(PortLocatorCases, EachNumberGetsTheDeviceTheRulesGiveIt) {
  const LocatorCase& c = GetParam();
  FakeSystemTree tree;
  for (const auto& [index, type] : c.uarts) tree.addUart(index, type);
  for (const Adapter& adapter : c.adapters) tree.addAdapter(adapter.byId, adapter.kernelName, "x");
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : c.values)
    values[name] = value.rfind('@', 0) == 0 ? tree.dev(value.substr(1)) : value;

  const PortLocator locator(
      [&values](const char* name) -> const char* {
        auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
      },
      tree.roots());
  const auto ports = locator.locateAll();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const Expected& expected = c.ports[i];
    const bool fromDev = !expected.path.empty() && expected.path[0] != '/';
    const std::string path = fromDev ? tree.dev(expected.path) : expected.path;
    EXPECT_EQ(ports[i].path, path) << "COM" << i + 1;
    EXPECT_EQ(ports[i].source, expected.source) << "COM" << i + 1;
    EXPECT_EQ(locator.locate(static_cast<int>(i) + 1).path, path) << "COM" << i + 1;
  }
  EXPECT_EQ(locator.locate(0).source, kNone);
  EXPECT_EQ(locator.locate(5).source, kNone);
}

INSTANTIATE_TEST_SUITE_P(Trees, PortLocatorCases, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(PortLocator, AnAdapterPluggedInLaterIsFoundAtTheNextLook) {
  FakeSystemTree tree;
  const PortLocator locator([](const char*) -> const char* { return nullptr; }, tree.roots());
  EXPECT_EQ(locator.locate(1).source, kNone);
  tree.addAdapter(kFtdi, "ttyUSB0", "ftdi_sio");
  EXPECT_EQ(locator.locate(1).path, tree.byIdPath(kFtdi));
}

TEST(PortLocator, ADanglingByIdLinkIsNoAdapter) {
  FakeSystemTree tree;
  tree.addAdapter(kFtdi, "ttyUSB0", "ftdi_sio");
  tree.addAdapter(kSilabs, "ttyUSB1", "cp210x");
  std::filesystem::remove(tree.dev("ttyUSB0"));  // unplugged, its link not yet removed
  const PortLocator locator([](const char*) -> const char* { return nullptr; }, tree.roots());
  EXPECT_EQ(locator.adapters(), std::vector<std::string>{tree.byIdPath(kSilabs)});
  EXPECT_EQ(locator.locate(1).path, tree.byIdPath(kSilabs));
}

TEST(PortLocator, HasDeviceOnlyForCharacterNodesWithAChipBehindAUart) {
  FakeSystemTree tree;
  if (!tree.useCharacterNodes()) GTEST_SKIP() << "cannot make device nodes here";
  tree.addUart(0, 0);
  tree.addUart(1, 4);
  tree.write("plain-file", "x");
  std::map<std::string, std::string> values = {{"VORLIX_COM1", tree.dev("ttyS0")},
                                               {"VORLIX_COM3", tree.root() + "/plain-file"},
                                               {"VORLIX_COM4", tree.root() + "/missing"}};
  const PortLocator locator(
      [&values](const char* name) -> const char* {
        auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
      },
      tree.roots());
  EXPECT_FALSE(locator.hasDevice(1));  // named, but the kernel found no UART there
  EXPECT_TRUE(locator.hasDevice(2));   // ttyS1, found by itself
  EXPECT_FALSE(locator.hasDevice(3));
  EXPECT_FALSE(locator.hasDevice(4));
  EXPECT_FALSE(locator.hasDevice(0));
  EXPECT_FALSE(locator.hasDevice(5));
}

}  // namespace
}  // namespace vorlix::testsupport
