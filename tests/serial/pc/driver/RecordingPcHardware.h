#pragma once
// A PcHardware decorator that writes down every access, in order, as short text
// ("out 3FB 80", "in 3FD", "vector= 0C 1000000C", "cli", "bios 6C", "idle"), with the value
// read and the machine's time, then passes it on.
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "serial/pc/driver/PcHardware.h"

namespace vorlix::testsupport {

struct Access {
  std::string text;
  unsigned value = 0;  // what an in, a bios read or a vector read returned
  long long time = 0;
};

class RecordingPcHardware : public PcHardware {
 public:
  explicit RecordingPcHardware(PcHardware& inner, std::function<long long()> clock = {})
      : inner_(inner), clock_(std::move(clock)) {}

  std::uint8_t inByte(std::uint16_t port) override {
    const std::uint8_t value = inner_.inByte(port);
    add(format("in %X", port), value);
    return value;
  }
  void outByte(std::uint16_t port, std::uint8_t value) override {
    add(format("out %X %02X", port, value), value);
    inner_.outByte(port, value);
  }
  InterruptVector readVector(int number) override {
    InterruptVector vector = inner_.readVector(number);
    add(format("vector? %02X", static_cast<unsigned>(number)), vector.address);
    return vector;
  }
  void writeVector(int number, const InterruptVector& vector) override {
    add(format("vector= %02X %X", static_cast<unsigned>(number), vector.address), vector.address);
    inner_.writeVector(number, vector);
  }
  void disableInterrupts() override {
    inner_.disableInterrupts();
    add("cli", 0);
  }
  void enableInterrupts() override {
    add("sti", 0);
    inner_.enableInterrupts();
  }
  std::uint16_t biosWord(std::uint16_t offset) override {
    const std::uint16_t value = inner_.biosWord(offset);
    add(format("bios %02X", offset), value);
    return value;
  }
  void idle() override {
    add("idle", 0);
    inner_.idle();
  }
  void wakeIdle() override { inner_.wakeIdle(); }

  std::vector<Access> accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const Access& access : accesses()) result.push_back(access.text);
    return result;
  }
  // The accesses that touch a register, the controller or a vector (no bios reads, no idles).
  std::vector<std::string> hardwareTexts() const {
    std::vector<std::string> result;
    for (const std::string& text : texts()) {
      if (text.rfind("bios", 0) != 0 && text != "idle") result.push_back(text);
    }
    return result;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    accesses_.clear();
  }

 private:
  template <class... Args>
  static std::string format(const char* pattern, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<unsigned>(args)...);
    return buffer;
  }
  void add(std::string text, unsigned value) {
    const long long time = clock_ ? clock_() : 0;
    std::lock_guard lock(mutex_);
    accesses_.push_back(Access{std::move(text), value, time});
  }

  PcHardware& inner_;
  std::function<long long()> clock_;
  mutable std::mutex mutex_;
  std::vector<Access> accesses_;
};

}  // namespace vorlix::testsupport
