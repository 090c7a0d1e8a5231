#pragma once
// How the PC driver tells the program's waiter that its interrupt routine handed bytes to a
// port's sink: on a PC the program polls, here it may sleep on a descriptor. The assembly that
// builds the driver hands one in; the driver knows nothing of what stands behind it.
namespace vorlix {

class ArrivalNotifier {
 public:
  virtual ~ArrivalNotifier() = default;
  // From the interrupt routine: never blocks, never fails.
  virtual void notify(int portNumber) = 0;
  // What PortDriver::arrivalDescriptor gives: readable after notify, -1 for none.
  virtual int descriptor(int portNumber) const = 0;
  virtual void clear(int portNumber) = 0;
};

}  // namespace vorlix
