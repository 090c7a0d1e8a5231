#pragma once
// A wake-up descriptor (an eventfd): notify() makes it readable, clear() resets it. notify()
// never blocks and may be called from the interrupt routine. Failure 7 when the system has no
// descriptor left for it.
namespace vorlix {

class ArrivalEvent {
 public:
  ArrivalEvent();
  ~ArrivalEvent();
  ArrivalEvent(const ArrivalEvent&) = delete;
  ArrivalEvent& operator=(const ArrivalEvent&) = delete;

  void notify();
  void clear();
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace vorlix
