/*
 * Keeps one event per port in a fixed array and passes each notice, clear or descriptor request to
 * the event of that port.
 */
#include "serial/pc/EventFdArrivals.h"

namespace vorlix {

void EventFdArrivals::notify(int portNumber) {
  if (const EventFd* event = eventOf(portNumber)) event->signal();
}

int EventFdArrivals::descriptor(int portNumber) const {
  const EventFd* event = eventOf(portNumber);
  return event == nullptr ? -1 : event->fd();
}

void EventFdArrivals::clear(int portNumber) {
  if (const EventFd* event = eventOf(portNumber)) event->clear();
}

const EventFd* EventFdArrivals::eventOf(int portNumber) const {
  // Ports count from 1, so port 4 uses slot 3; others give null.
  if (portNumber < 1 || portNumber > static_cast<int>(events_.size())) return nullptr;
  return &events_[static_cast<std::size_t>(portNumber - 1)];
}

}  // namespace vorlix
