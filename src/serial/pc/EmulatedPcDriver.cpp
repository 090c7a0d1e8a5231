#include "serial/pc/EmulatedPcDriver.h"

#include <utility>

#include "core/Failure.h"
#include "serial/pc/cables/TtyLine.h"

namespace vorlix {

namespace {

EmulatedPcDriver::Cables deviceCables(const std::array<std::string, 4>& devicePaths,
                                      const SystemFolders& roots) {
  EmulatedPcDriver::Cables cables;
  for (std::size_t i = 0; i < devicePaths.size(); ++i) {
    if (isCharacterDevice(devicePaths[i])) {
      cables[i] = std::make_unique<TtyLine>(devicePaths[i], roots);
    }
  }
  return cables;
}

}  // namespace

EmulatedPcDriver::EmulatedPcDriver(Cables cables, UartTiming timing) : cables_(std::move(cables)) {
  EmulatedPcSetup setup;
  for (std::size_t i = 0; i < cables_.size(); ++i) setup.ports[i] = cables_[i].get();
  setup.timing = timing;
  pc_ = std::make_unique<EmulatedPc>(setup);
  driver_ = std::make_unique<PcPortDriver>(*pc_, arrivals_);
  for (std::size_t i = 0; i < cables_.size(); ++i) {
    if (!cables_[i]) continue;
    const int portNumber = static_cast<int>(i) + 1;
    cables_[i]->setGoneHandler([this, portNumber] { deviceGone(portNumber); });
  }
}

EmulatedPcDriver::EmulatedPcDriver(const std::array<std::string, 4>& devicePaths,
                                   const SystemFolders& roots)
    : EmulatedPcDriver(deviceCables(devicePaths, roots), UartTiming{true, false}) {}

EmulatedPcDriver::~EmulatedPcDriver() {
  for (auto& cable : cables_) {
    if (cable) cable->setGoneHandler({});
  }
  // The driver goes first (it takes its vectors back), then the machine, then the cables.
  driver_.reset();
  pc_.reset();
}

bool EmulatedPcDriver::hasPort(int portNumber) {
  return driver_->hasPort(portNumber);
}

void EmulatedPcDriver::start(int portNumber, const LinkSettings& settings, ReceiveSink& sink) {
  Cable& line = cableOf(portNumber);
  {
    std::lock_guard lock(sinksMutex_);
    sinks_[static_cast<std::size_t>(portNumber - 1)] = &sink;
  }
  try {
    line.connect();
    driver_->start(portNumber, settings, sink);
  } catch (...) {
    {
      std::lock_guard lock(sinksMutex_);
      sinks_[static_cast<std::size_t>(portNumber - 1)] = nullptr;
    }
    line.disconnect();
    throw;
  }
}

void EmulatedPcDriver::sendByte(int portNumber, std::uint8_t byte) {
  if (cableOf(portNumber).gone()) throw Failure(ErrorNumber::DeviceIoError);
  driver_->sendByte(portNumber, byte);
}

void EmulatedPcDriver::stop(int portNumber, bool keepDtr) {
  driver_->stop(portNumber, keepDtr);
  {
    std::lock_guard lock(sinksMutex_);
    sinks_[static_cast<std::size_t>(portNumber - 1)] = nullptr;
  }
  Cable* line = cables_.at(static_cast<std::size_t>(portNumber - 1)).get();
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

void EmulatedPcDriver::deviceGone(int portNumber) {
  std::lock_guard lock(sinksMutex_);
  ReceiveSink* sink = sinks_[static_cast<std::size_t>(portNumber - 1)];
  if (sink == nullptr) return;
  sink->receptionEnded();
  // A program waiting for bytes learns of the end as it learns of bytes.
  arrivals_.notify(portNumber);
}

Cable& EmulatedPcDriver::cableOf(int portNumber) {
  Cable* line = cables_.at(static_cast<std::size_t>(portNumber - 1)).get();
  if (line == nullptr) throw Failure(ErrorNumber::DeviceUnavailable);
  return *line;
}

std::array<std::string, 4> pcDevicePaths(const PortLocator& locator) {
  std::array<std::string, 4> paths;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int portNumber = static_cast<int>(i) + 1;
    if (locator.hasDevice(portNumber)) paths[i] = locator.locate(portNumber).path;
  }
  return paths;
}

std::unique_ptr<PortDriver> makeEmulatedPcDriver(
    const std::function<const char*(const char*)>& getenv, const SystemFolders& roots) {
  return std::make_unique<EmulatedPcDriver>(pcDevicePaths(PortLocator(getenv, roots)), roots);
}

}  // namespace vorlix
