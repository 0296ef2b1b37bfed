// TransportLink: what the web services hand the network transport. The
// login's auth token becomes the transport's link key material and the
// login reply's TURN credentials its relay credentials (taken once); the
// server time's local clock becomes the transport's time source while the
// server time is active, the system clock after.
//
// Game thread. The transport and the server time outlive the link and the
// time source they were given.
#pragma once

#include "engine/net/transport.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_login.h"

namespace oWeb {

class TransportLink final : public IWebServicesTransport {
 public:
  explicit TransportLink(oNet2::Transport& transport) : transport_(transport) {}
  void SetAuthToken(const oStringA& token) override { transport_.SetAuthToken(token); }
  void SetTurnCredentials(const oStringA& user, const oStringA& password) override {
    transport_.SetTurnCredentials(user, password);
  }

  // The server time's activation and deactivation.
  static void UseServerTimeClock(oNet2::Transport& transport, ServerTime& time);
  static void UseSystemClock(oNet2::Transport& transport);

 private:
  oNet2::Transport& transport_;
};

}  // namespace oWeb
