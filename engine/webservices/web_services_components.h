// The web services as game-object components: WebApiLogin (publishes
// IWebApiLogin), TelemetryQueue (ITelemetry) and ServerTimeComponent
// (IServerTime, INetworkTime, IClockSampleSink). The three belong on one
// game object: each looks the others up on its owner when it goes live,
// joins the frame-update hub while live, and leaves it when killed. The
// login takes the process's HTTP client and the "WebApi" settings given to
// the start-up; the telemetry queue reads its cache when it goes live and
// writes it when killed. While live, the login component offers its
// "ServerToken" command on the application's shell (the ShellCommandService
// of the global service registry, when there is one).
//
// Components are made by their types' factories (registered by
// WebServicesStartUp) on the game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/server_token_command.h"
#include "engine/webservices/telemetry_queue.h"
#include "engine/webservices/web_api_login.h"
#include "src/core/app/subscriber_hub.h"

namespace oWeb {

// The session's event hubs, run by the login component with a
// WebApiConnection* argument (the pass's value type): LoginSucceededHub with
// the new session's connection, ForcedLogoutHub when the server ends the
// session (unless the hub is idle) and LoggedOutHub when a logged-in session
// is reset, both with null. Members join them with SubscriberSlot::SubscribeHub.
extern SubscriberHub gLoginSucceededHub;
extern SubscriberHub gForcedLogoutHub;
extern SubscriberHub gLoggedOutHub;

// Factory keys of the three types.
constexpr uint32_t kWebApiLoginKey = 0x6EC96DB6u;
constexpr uint32_t kTelemetryQueueKey = 0x5D7DBAD1u;
constexpr uint32_t kServerTimeKey = 0x590A4645u;

// The settings and the cache file the components use (set at start-up).
void SetWebApiSettings(const WebApiSettings& settings);
const WebApiSettings& GetWebApiSettings();
void SetTelemetryCachePath(const oStringA& path);

class WebApiLoginComponent final : public ComponentBase, private IWebApiLoginListener {
 public:
  WebApiLoginComponent(GameObject* owner, const void* data);
  ~WebApiLoginComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);
  WebApiLogin& Login() { return login_; }

  SubscriberSlot slot_;

 private:
  void LoginSucceeded(WebApiConnection& connection) override;
  void ForcedLogout() override;
  void LoggedOut() override;

  WebApiLogin login_;
  ServerTokenCommand command_{login_};
  bool subscribed_ = false;
};

class TelemetryQueueComponent final : public ComponentBase {
 public:
  TelemetryQueueComponent(GameObject* owner, const void* data);
  ~TelemetryQueueComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);
  TelemetryQueue& Queue() { return queue_; }

  SubscriberSlot slot_;

 private:
  TelemetryQueue queue_;
  bool subscribed_ = false;
};

class ServerTimeComponent final : public ComponentBase {
 public:
  ServerTimeComponent(GameObject* owner, const void* data);
  ~ServerTimeComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);
  ServerTime& Time() { return time_; }

  SubscriberSlot slot_;

 private:
  ServerTime time_;
  bool subscribed_ = false;
};

// Registers and removes the three component types (with their pools).
void RegisterWebServicesComponentTypes();
void UnregisterWebServicesComponentTypes();

}  // namespace oWeb
