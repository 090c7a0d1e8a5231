#include "tools/PlainSender.h"

#include <algorithm>
#include <chrono>

#include "laptop-sim/LineBytes.h"

namespace vorlix::laptopsim {

double PlainSend::rate() const {
  const double seconds = std::chrono::duration<double>(lastSend).count();
  return seconds > 0 ? static_cast<double>(sent) / seconds : 0.0;
}

PlainSend sendPlainly(LoadSession& session, std::string_view bytes, Nanos lineByte,
                      std::optional<Nanos> every, Nanos longest) {
  const Nanos step = every ? std::max(*every, lineByte) : lineByte;
  PlainSend send;
  bool held = false;
  Nanos now{};
  Nanos nextByte{};
  while (now <= longest) {
    session.advance(now);
    for (char c : session.takeSignals(now)) {
      send.signals.push_back({now, c, send.sent});
      held = c == static_cast<char>(kXoff);
    }
    if (session.over() && !session.nextSignalDue()) break;
    const bool more = !held && send.sent < bytes.size();
    if (more && nextByte <= now) {
      session.lineRead(bytes.substr(send.sent, 1), now);
      send.lastSend = now;
      ++send.sent;
      nextByte = now + step;
      continue;
    }
    std::optional<Nanos> next = session.nextEvent();
    if (more) next = next ? std::min(*next, nextByte) : nextByte;
    if (!next) break;
    now = std::max(*next, now + Nanos{1});
  }
  return send;
}

}  // namespace vorlix::laptopsim
