// StandInSession: the stand-in web API on loopback and the client's session
// with it, over plain HTTP as the development host, with the server's clock
// the login waits for. The server outlives the client. Header only: its
// users link the web services and the stand-in web API.
//
// Game thread (Update); the server answers on its own threads.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "engine/webservices/http_client.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_login.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace webapi_standin {

struct StandInSession {
  static oWeb::WebApiSettings Settings(uint16_t port) {
    oWeb::WebApiSettings settings;
    settings.developmentHost = oStringA::FromFormat("127.0.0.1:%u", static_cast<unsigned>(port));
    return settings;
  }
  // The session's tokens are "<name>-machine" and "<name>-session".
  StandInSession(const StandIn::Options& options, const std::string& name)
      : server(options), login(&http, Settings(server.Port())) {
    login.SetServerTime(&time);
    time.SetLogin(&login);
    login.Start();
    login.SetTokens(false, oStringA((name + "-machine").c_str()), oStringA((name + "-session").c_str()));
  }
  ~StandInSession() {
    time.Deactivate();
    login.Stop();
  }
  void Update(float dt) {
    time.Update(dt);
    login.Update();
  }
  // Runs the session until the login is taken or refused (a minute only
  // guards a hang); whether it was taken.
  bool WaitForLogin() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!login.IsLoggedIn() && !login.IsRefused() && std::chrono::steady_clock::now() < deadline) {
      Update(0.001f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return login.IsLoggedIn();
  }

  StandIn server;
  oWeb::HttpClient http;
  oWeb::WebApiLogin login;
  oWeb::ServerTime time;
};

}  // namespace webapi_standin
