#include "engine/webservices/web_services_components.h"

#include "engine/objects/component_type.h"
#include "engine/webservices/web_services_startup.h"
#include "src/core/app/framework_application.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"

namespace oWeb {

namespace {

WebApiSettings g_settings;
oStringA g_cachePath;

const UpdatePass<WebApiLoginComponent, &WebApiLoginComponent::slot_, float, &WebApiLoginComponent::Update> kLoginPass;
const UpdatePass<TelemetryQueueComponent, &TelemetryQueueComponent::slot_, float, &TelemetryQueueComponent::Update>
    kTelemetryPass;
const UpdatePass<ServerTimeComponent, &ServerTimeComponent::slot_, float, &ServerTimeComponent::Update> kTimePass;

ComponentType<WebApiLoginComponent>* g_loginType = nullptr;
ComponentType<TelemetryQueueComponent>* g_telemetryType = nullptr;
ComponentType<ServerTimeComponent>* g_timeType = nullptr;

}  // namespace

SubscriberHub gLoginSucceededHub;
SubscriberHub gForcedLogoutHub;
SubscriberHub gLoggedOutHub;

void SetWebApiSettings(const WebApiSettings& settings) { g_settings = settings; }
const WebApiSettings& GetWebApiSettings() { return g_settings; }
void SetTelemetryCachePath(const oStringA& path) { g_cachePath = path; }

// --- Login ---------------------------------------------------------------------------

WebApiLoginComponent::WebApiLoginComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), login_(GetHttpClient(), GetWebApiSettings()) {
  login_.AddListener(this);
}

void WebApiLoginComponent::LoginSucceeded(WebApiConnection& connection) {
  WebApiConnection* argument = &connection;
  gLoginSucceededHub.Run(&argument);
}

void WebApiLoginComponent::ForcedLogout() {
  WebApiConnection* none = nullptr;
  if (!gForcedLogoutHub.IsIdle()) gForcedLogoutHub.Run(&none);
}

void WebApiLoginComponent::LoggedOut() {
  WebApiConnection* none = nullptr;
  gLoggedOutHub.Run(&none);
}

WebApiLoginComponent::~WebApiLoginComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kLoginPass);
}

void WebApiLoginComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<IWebApiLogin>(), clearing ? nullptr : static_cast<IWebApiLogin*>(&login_));
}

void WebApiLoginComponent::OnActivated() {
  login_.SetServerTime(LookupInterface<IServerTime>());
  login_.SetTelemetry(LookupInterface<ITelemetry>());
  login_.Start();
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kLoginPass) != nullptr;
  if (ServiceRegistry* registry = GetGlobalServiceRegistry()) {
    auto* shell = static_cast<ShellCommandService*>(registry->FindNewest(InterfaceIdOf<ShellCommandService>()));
    if (shell != nullptr) command_.Register(*shell);
  }
}

void WebApiLoginComponent::OnDeactivated() {
  command_.Unregister();
  login_.Stop();
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kLoginPass);
  subscribed_ = false;
}

bool WebApiLoginComponent::Update(float) {
  login_.Update();
  return false;
}

// --- Telemetry -----------------------------------------------------------------------

TelemetryQueueComponent::TelemetryQueueComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

TelemetryQueueComponent::~TelemetryQueueComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTelemetryPass);
}

void TelemetryQueueComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<ITelemetry>(), clearing ? nullptr : static_cast<ITelemetry*>(&queue_));
}

void TelemetryQueueComponent::OnActivated() {
  queue_.SetLogin(LookupInterface<IWebApiLogin>());
  queue_.SetServerTime(LookupInterface<IServerTime>());
  queue_.SetCachePath(g_cachePath);
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTelemetryPass) != nullptr;
  queue_.LoadCache();
}

void TelemetryQueueComponent::OnDeactivated() {
  queue_.SaveCache();
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTelemetryPass);
  subscribed_ = false;
}

bool TelemetryQueueComponent::Update(float dt) {
  queue_.Update(dt);
  return false;
}

// --- Server time ---------------------------------------------------------------------

ServerTimeComponent::ServerTimeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ServerTimeComponent::~ServerTimeComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTimePass);
}

void ServerTimeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<IServerTime>(), clearing ? nullptr : static_cast<IServerTime*>(&time_));
  registry.Register(InterfaceIdFor<INetworkTime>(), clearing ? nullptr : static_cast<INetworkTime*>(&time_));
  registry.Register(InterfaceIdFor<IClockSampleSink>(), clearing ? nullptr : static_cast<IClockSampleSink*>(&time_));
}

void ServerTimeComponent::OnActivated() {
  time_.SetLogin(LookupInterface<IWebApiLogin>());
  time_.SetTelemetry(LookupInterface<ITelemetry>());
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTimePass) != nullptr;
}

void ServerTimeComponent::OnDeactivated() {
  time_.Deactivate();
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTimePass);
  subscribed_ = false;
}

bool ServerTimeComponent::Update(float dt) {
  time_.Update(dt);
  return false;
}

// --- Types ---------------------------------------------------------------------------

void RegisterWebServicesComponentTypes() {
  if (g_loginType != nullptr) return;
  g_loginType = new ComponentType<WebApiLoginComponent>("WebApiLogin", 1, FixedPool::kUnlimitedBlocks, kWebApiLoginKey);
  g_telemetryType =
      new ComponentType<TelemetryQueueComponent>("TelemetryQueue", 1, FixedPool::kUnlimitedBlocks, kTelemetryQueueKey);
  g_timeType =
      new ComponentType<ServerTimeComponent>("ServerTimeComponent", 1, FixedPool::kUnlimitedBlocks, kServerTimeKey);
}

void UnregisterWebServicesComponentTypes() {
  delete g_timeType;
  g_timeType = nullptr;
  delete g_telemetryType;
  g_telemetryType = nullptr;
  delete g_loginType;
  g_loginType = nullptr;
}

}  // namespace oWeb
