// What the web services hand the network transport: TURN credentials (once)
// and the clock of the server time.
#include "engine/webservices/transport_link.h"

#include <gtest/gtest.h>

namespace oWeb::test {
namespace {

TEST(TransportLink, CredentialsAndTheClockReachTheTransport) {
  NetworkConfig config;
  config.turnEnabled = 1;
  oNet2::Transport transport(config);
  TransportLink link(transport);
  link.SetAuthToken("auth");
  link.SetTurnCredentials("relay-user", "relay-password");
  link.SetTurnCredentials("other", "other");
  EXPECT_STREQ(transport.TurnUser().Text(), "relay-user") << "taken once";

  // The transport's own clock counts from boot; the server time's local
  // clock is the calendar's.
  EXPECT_LT(transport.GetTime().seconds, 1000000000);
  ServerTime time(true);
  TransportLink::UseServerTimeClock(transport, time);
  const oTime local = time.GetLocalTime();
  EXPECT_NEAR(transport.GetTime().ToSeconds(), local.ToSeconds(), 5.0);
  TransportLink::UseSystemClock(transport);
  EXPECT_NEAR(transport.GetTime().ToSeconds(), oTime(false).ToSeconds(), 5.0);
}

}  // namespace
}  // namespace oWeb::test
