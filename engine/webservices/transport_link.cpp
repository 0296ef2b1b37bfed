#include "engine/webservices/transport_link.h"

namespace oWeb {

namespace {

oTime LocalTimeOf(void* context) { return static_cast<ServerTime*>(context)->GetLocalTime(); }
oTime SystemTime(void*) { return oTime(false); }

}  // namespace

void TransportLink::UseServerTimeClock(oNet2::Transport& transport, ServerTime& time) {
  transport.SetTimeSource(&LocalTimeOf, &time);
}

void TransportLink::UseSystemClock(oNet2::Transport& transport) { transport.SetTimeSource(&SystemTime, nullptr); }

}  // namespace oWeb
