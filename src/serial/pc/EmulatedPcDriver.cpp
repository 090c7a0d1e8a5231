#include "serial/pc/EmulatedPcDriver.h"

namespace vorlix {

namespace {

EmulatedPcSetup setupFor(const std::array<std::unique_ptr<TtyLine>, 4>& lines) {
  EmulatedPcSetup setup;
  for (std::size_t i = 0; i < lines.size(); ++i) setup.ports[i] = lines[i].get();
  setup.timing.transmit = true;
  setup.timing.receive = false;
  return setup;
}

}  // namespace

EmulatedPcDriver::EmulatedPcDriver(const std::array<std::string, 4>& devicePaths) {
  for (std::size_t i = 0; i < devicePaths.size(); ++i) {
    if (isCharacterDevice(devicePaths[i])) lines_[i] = std::make_unique<TtyLine>(devicePaths[i]);
  }
  pc_ = std::make_unique<EmulatedPc>(setupFor(lines_));
  driver_ = std::make_unique<PcPortDriver>(*pc_);
}

EmulatedPcDriver::~EmulatedPcDriver() {
  // The driver goes first (it takes its vectors back), then the machine, then the cables.
  driver_.reset();
  pc_.reset();
}

bool EmulatedPcDriver::hasPort(int portNumber) {
  return driver_->hasPort(portNumber);
}

void EmulatedPcDriver::start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) {
  TtyLine& line = *lines_.at(static_cast<std::size_t>(portNumber - 1));
  line.connect();
  try {
    driver_->start(portNumber, settings, sink);
  } catch (...) {
    line.disconnect();
    throw;
  }
}

void EmulatedPcDriver::sendByte(int portNumber, std::uint8_t byte) {
  driver_->sendByte(portNumber, byte);
}

void EmulatedPcDriver::stop(int portNumber, bool keepDtr) {
  driver_->stop(portNumber, keepDtr);
  TtyLine* line = lines_.at(static_cast<std::size_t>(portNumber - 1)).get();
  if (line == nullptr) return;
  // The last characters handed over still leave before the cable is pulled.
  pc_->waitForTransmitter(portNumber);
  if (!keepDtr) line->disconnect();
}

int EmulatedPcDriver::arrivalDescriptor(int portNumber) const {
  return driver_->arrivalDescriptor(portNumber);
}

void EmulatedPcDriver::clearArrival(int portNumber) {
  driver_->clearArrival(portNumber);
}

void EmulatedPcDriver::abortWaits() {
  driver_->abortWaits();
}

std::array<std::string, 4> pcDevicePaths(const std::function<const char*(const char*)>& getenv) {
  std::array<std::string, 4> paths;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = "VORLIX_COM" + std::to_string(i + 1);
    const char* value = getenv(name.c_str());
    paths[i] = value != nullptr ? value : "/dev/ttyS" + std::to_string(i);
  }
  return paths;
}

std::unique_ptr<PortDriver> makeEmulatedPcDriver(
    const std::function<const char*(const char*)>& getenv) {
  return std::make_unique<EmulatedPcDriver>(pcDevicePaths(getenv));
}

}  // namespace vorlix
