// `vorlix send` and `vorlix receive` as the program runs them, in a child process whose
// standard streams are files: the port named with --port is COM1's for the driver, the other
// ports come from the environment, and a failure leaves its line on standard error and the
// exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "commands/posix/CommandProgram.h"
#include "serial/FakePortDriver.h"
#include "support/TempDirectory.h"

namespace vorlix {
namespace {

using testsupport::FakePortDriver;
using testsupport::TempDirectory;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ChildRun {
  int status = -1;
  std::string errors;
  std::string seen;  // what the driver maker found for the names it was asked
};

// Runs the command in a child in `dir`, with /dev/null as standard input and files for the
// rest; `makeDriver` records what it sees through `note`.
ChildRun runInChild(
    const TempDirectory& dir, const TransferOptions& options,
    const std::function<std::unique_ptr<PortDriver>(PortLocator::Environment, std::ofstream& note)>&
        makeDriver) {
  const std::string errors = dir.string() + "/stderr";
  const std::string seen = dir.string() + "/seen";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.string().c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open((dir.string() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("VORLIX_COM2", "/nonexistent/vorlix-com2", 1);
    std::ofstream note(seen);
    const int status = runTransferCommand(options, [&](PortLocator::Environment environment) {
      return makeDriver(environment, note);
    });
    note.close();
    ::_exit(status);
  }
  ChildRun run;
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.errors = contentOf(errors);
  run.seen = contentOf(seen);
  return run;
}

std::unique_ptr<PortDriver> recordingNames(PortLocator::Environment environment,
                                           std::ofstream& note, bool portPresent) {
  for (const char* name : {"VORLIX_COM1", "VORLIX_COM2"}) {
    const char* value = environment(name);
    note << name << "=" << (value != nullptr ? value : "(unset)") << "\n";
  }
  auto driver = std::make_unique<FakePortDriver>();
  driver->setPresent(1, portPresent);
  return driver;
}

TEST(CommandProgram, APortNamedOnTheCommandLineIsCom1sAndAMissingOneFailsWith68) {
  const TempDirectory dir(TempDirectory::KeepCurrent{}, "vorlix-command");
  TransferOptions options;
  options.kind = CommandKind::Receive;
  options.file = "new.do";
  options.devicePath = dir.string() + "/no-such-device";
  options.quiet = true;
  const ChildRun run =
      runInChild(dir, options, [](PortLocator::Environment environment, std::ofstream& note) {
        return recordingNames(environment, note, false);
      });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.seen,
            "VORLIX_COM1=" + options.devicePath + "\nVORLIX_COM2=/nonexistent/vorlix-com2\n");
  EXPECT_EQ(run.errors, "vorlix: error 68: no such serial port (" + options.devicePath + ")\n");
}

TEST(CommandProgram, AFileToSendThatIsMissingFailsWith53) {
  const TempDirectory dir(TempDirectory::KeepCurrent{}, "vorlix-command");
  TransferOptions options;
  options.kind = CommandKind::Send;
  options.file = "nothing.do";
  const ChildRun run =
      runInChild(dir, options, [](PortLocator::Environment environment, std::ofstream& note) {
        return recordingNames(environment, note, true);
      });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "vorlix: error 53: file not found (nothing.do)\n");
}

}  // namespace
}  // namespace vorlix
