// The listing of `vorlix --ports` over fake sysfs and /dev trees: what each kind of device shows,
// who holds it, and the example in README.md, which is this listing of a fake tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "serial/LinkSpec.h"
#include "serial/ports/FakeSystemTree.h"
#include "serial/ports/PortListing.h"
#include "serial/ports/UucpLockFile.h"
#include "serial/tty/TtyPortDriver.h"
#include "support/PseudoTerminal.h"

namespace vorlix::testsupport {
namespace {

const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
const std::string kProlific = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";

class Variables {
 public:
  void set(int port, const std::string& value) { values_[PortLocator::variableName(port)] = value; }
  PortLocator::Environment lookup() const {
    return [this](const char* name) -> const char* {
      auto found = values_.find(name);
      return found == values_.end() ? nullptr : found->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

// The listing's lines with the fake tree's root taken out of every path.
std::vector<std::string> listingWithoutRoot(const PortLocator& locator, const std::string& root) {
  std::vector<std::string> lines = portListingLines(locator);
  for (std::string& line : lines) {
    for (std::size_t at; (at = line.find(root)) != std::string::npos;) line.erase(at, root.size());
  }
  return lines;
}

// The lines of README.md's example, the indented block below "$ vorlix --ports".
std::vector<std::string> readmeExample() {
  std::ifstream readme(std::string(VORLIX_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(readme, line)) {
    if (inside) {
      if (line.rfind("    ", 0) != 0) break;
      lines.push_back(line.substr(4));
    }
    if (line == "    $ vorlix --ports") inside = true;
  }
  return lines;
}

// The lines of the manual page's example, below the --ports option, with groff's "\-" read as
// the "-" it prints.
std::vector<std::string> manualExample() {
  std::ifstream page(std::string(VORLIX_SOURCE_DIR) + "/man/vorlix.1.in");
  std::vector<std::string> lines;
  std::string line;
  bool option = false;
  bool inside = false;
  while (std::getline(page, line)) {
    if (line == ".B \\-\\-ports") option = true;
    if (inside && line == ".EE") break;
    if (inside) {
      for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
      lines.push_back(line);
    }
    if (option && line == ".EX") inside = true;
  }
  return lines;
}

class RecordingSinkStub : public ReceiveSink {
 public:
  void storeReceivedByte(std::uint8_t, std::uint8_t) override {}
  void receptionEnded() override {}
};

class PortListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tree_.useCharacterNodes()) GTEST_SKIP() << "cannot make device nodes here";
  }
  std::vector<std::string> lines() const {
    return portListingLines(PortLocator(variables_.lookup(), tree_.roots()));
  }

  FakeSystemTree tree_;
  Variables variables_;
};

TEST_F(PortListingTest, TheReadmeShowsThisListingOfAFakeTree) {
  // A PC with one 16550A, an FTDI adapter, and a Prolific adapter that picocom has open;
  // COM4 is named for laptop-sim, which is not running. Its path lies inside the fake tree, so
  // that a laptop-sim running on this machine at README's /tmp/m100 changes nothing here.
  tree_.addUart(0, 4);
  for (int index = 1; index <= 3; ++index) tree_.addUart(index, 0);
  tree_.addAdapter(kFtdi, "ttyUSB0", "ftdi_sio", 16);
  tree_.addAdapter(kProlific, "ttyUSB1", "pl2303");
  struct stat held {};
  ASSERT_EQ(::stat(tree_.dev("ttyUSB1").c_str(), &held), 0);
  std::ostringstream locks;
  locks << "1: FLOCK  ADVISORY  WRITE 2817 " << std::hex << ::major(held.st_dev) << ':'
        << ::minor(held.st_dev) << ':' << std::dec << held.st_ino << " 0 EOF\n";
  tree_.write("proc/locks", locks.str());
  variables_.set(4, tree_.root() + "/tmp/m100");

  const PortLocator locator(variables_.lookup(), tree_.roots());
  const std::vector<std::string> listing = listingWithoutRoot(locator, tree_.root());
  EXPECT_EQ(readmeExample(), listing);
  EXPECT_EQ(manualExample(), listing);
  const std::string printed = portListing(locator);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4);
  EXPECT_EQ(printed.substr(0, printed.find('\n')), portListingLines(locator)[0]);
}

struct DescriptionCase {
  std::string name;
  std::string value;  // VORLIX_COM1; "@x" is the fake /dev/x, "~x" the file x below the root
  std::string what;
  std::string holder;
};
void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name;
}

class PortListingDescriptions : public PortListingTest,
                                public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(PortListingDescriptions, EachKindOfDeviceSaysWhatItIs) {
  const DescriptionCase& c = GetParam();
  tree_.addUart(5, 0);
  tree_.addUart(6, 14);
  tree_.addAdapter(kFtdi, "ttyUSB0", "ftdi_sio", 1);
  tree_.addAdapter("usb-Arduino_Uno_8573-if00", "ttyACM0", "cdc_acm");
  tree_.addNode("ttyX9");
  tree_.write("plain-file", "x");
  const char kind = c.value.empty() ? ' ' : c.value[0];
  variables_.set(1, kind == '@'   ? tree_.dev(c.value.substr(1))
                    : kind == '~' ? tree_.root() + "/" + c.value.substr(1)
                                  : c.value);
  for (int port = 2; port <= 4; ++port) variables_.set(port, "");

  const std::string line = lines()[0];
  EXPECT_EQ(line.rfind("COM1  VORLIX_COM1  " + c.what, 0), 0u) << line;
  if (c.holder.empty()) {
    EXPECT_EQ(line.find("free"), std::string::npos) << line;
  } else {
    EXPECT_NE(line.find("  " + c.holder + "  "), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PortListingDescriptions,
    ::testing::Values(DescriptionCase{"Missing", "/nonexistent/vorlix-port", "no such device", ""},
                      DescriptionCase{"PlainFile", "~plain-file", "not a character device", ""},
                      DescriptionCase{"UartNodeWithoutAChip", "@ttyS5", "no UART found", "free"},
                      DescriptionCase{"UartFound", "@ttyS6", "NS16550A", "free"},
                      DescriptionCase{"AdapterByItsKernelName", "@ttyUSB0",
                                      kFtdi + ", ttyUSB0, ftdi_sio, latency_timer 1 ms", "free"},
                      DescriptionCase{"AdapterWithoutALatencyTimer", "@ttyACM0",
                                      "usb-Arduino_Uno_8573-if00, ttyACM0, cdc_acm", "free"},
                      DescriptionCase{"NodeSysfsKnowsNothingOf", "@ttyX9", "ttyX9", "free"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(PortListingTest, ALiveLockFileHoldsAndAStaleOneDoesNot) {
  tree_.addAdapter(kFtdi, "ttyUSB0", "ftdi_sio", 16);
  tree_.write("run/lock/LCK..ttyUSB0", uucpLockContent(::getpid()));
  EXPECT_NE(lines()[0].find("held by process " + std::to_string(::getpid()) + " (" +
                            tree_.roots().runLock + "/LCK..ttyUSB0)"),
            std::string::npos)
      << lines()[0];

  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  tree_.write("run/lock/LCK..ttyUSB0", uucpLockContent(child));
  EXPECT_NE(lines()[0].find("  free  "), std::string::npos) << lines()[0];
}

TEST_F(PortListingTest, APseudoTerminalThatVorlixHoldsShowsItsLockFileOrElseItsFlock) {
  PseudoTerminal pty;
  variables_.set(1, pty.slavePath());
  SystemFolders roots = tree_.roots();
  roots.proc = "/proc";
  SystemFolders noLockDirs = roots;
  noLockDirs.runLock = noLockDirs.varLock = "/nonexistent/vorlix-lock";
  struct Case {
    SystemFolders roots;
    std::string how;
  };
  for (const Case& c : {Case{roots, "(" + roots.runLock + "/"}, Case{noLockDirs, "(flock)"}}) {
    const PortLocator locator(variables_.lookup(), c.roots);
    const std::string free = portListingLines(locator)[0];
    EXPECT_EQ(free.rfind("COM1  VORLIX_COM1  pseudo-terminal " + pty.slavePath() + "  free", 0), 0u)
        << free;

    TtyPortDriver driver(variables_.lookup(), c.roots);
    RecordingSinkStub sink;
    driver.start(1, readLinkSpec("COM1:9600,N,8,1,RS,DS"), sink);
    const std::string held = portListingLines(locator)[0];
    driver.stop(1, false);
    EXPECT_NE(held.find("held by process " + std::to_string(::getpid()) + " " + c.how),
              std::string::npos)
        << held;
  }
}

}  // namespace
}  // namespace vorlix::testsupport
