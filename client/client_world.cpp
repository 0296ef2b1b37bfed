#include "client/client_world.h"

#include <atomic>
#include <new>

#include "engine/net/nat/nat_traversal.h"
#include "engine/net/transport_host.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/root_service_finder.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/static_registration.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/platform/thread.h"

struct ClientWorld::State {
  // The application's services, then the root object's own.
  RootServiceFinder finder;
  LocalIdBlockSource idBlocks;
  oNetObjectContext context;
  ObjectFactory factory{objects};  // goes after the objects, before the context
  GameObjectSystem objects{context};
  oNet2::TransportHost transport;
  oNet2::nat::NatTraversal nat;  // goes before the transport
  bool upnpEnabled = false;
  bool natpmpEnabled = false;
  oStringA netCfgPath;
  SubscriberSlot initSlot;
  bool started = false;
  bool transportStarted = false;
  // The gateway discovery: its thread maps the port into its own copy of
  // the transport's configuration and says when it is done.
  oThread* discovery = nullptr;
  NetworkConfig discoveryConfig;
  std::atomic<bool> discoveryDone{false};
  std::atomic<bool> stopDiscovery{false};

  static void DiscoveryMain(oThread* thread) {
    State* self = static_cast<State*>(thread->GetArgument());
    self->nat.MapPort(self->discoveryConfig, self->upnpEnabled, self->natpmpEnabled, self->netCfgPath,
                      &self->stopDiscovery);
    self->discoveryDone.store(true, std::memory_order_release);
  }
  // Joins the discovery thread (stopping it first when asked).
  void EndDiscovery(bool stop) {
    if (discovery == nullptr) return;
    if (stop) stopDiscovery.store(true, std::memory_order_release);
    delete discovery;  // waits for its entry to return
    discovery = nullptr;
  }
  // Starts the transport over the configuration as the port mapping left
  // it, and installs the NAT traversal on it.
  bool StartTransport() {
    transportStarted = transport.Start();
    if (!transportStarted) return false;
    // The link key pair is made now, from the system's randomness: no
    // sign-in hands the client's transport key material before its first
    // connection, which would otherwise make it in a hurry and say so.
    transport.Get()->SetLinkKeyMaterial(oStringA());
    nat.Attach(*transport.Get());
    // Replication between machines runs over the transport from here on.
    context.AttachTransport(*transport.Get());
    return true;
  }

  // The objects' readiness and teardown pass, once a frame in "InitMT".
  bool RunObjectPass(float seconds) {
    objects.RunPass(seconds);
    return false;  // stays in the hub
  }
  static const UpdatePass<State, &State::initSlot, float, &State::RunObjectPass> kObjectPass;
};

const UpdatePass<ClientWorld::State, &ClientWorld::State::initSlot, float, &ClientWorld::State::RunObjectPass>
    ClientWorld::State::kObjectPass;

ClientWorld::ClientWorld() : state_(new State()) {}

ClientWorld::~ClientWorld() {
  ShutDown();
  delete state_;
}

void ClientWorld::ReadNetworkConfig(const XmlElement* documentRoot, oStringA* log) {
  state_->transport.ReadConfig(documentRoot, log);
}

void ClientWorld::SetPortMapping(bool upnpEnabled, bool natpmpEnabled, const oStringA& netCfgPath) {
  state_->upnpEnabled = upnpEnabled;
  state_->natpmpEnabled = natpmpEnabled;
  state_->netCfgPath = netCfgPath;
}

bool ClientWorld::Start() {
  if (state_->started) return state_->transportStarted;
  state_->started = true;
  state_->context.GetIdProvider().SetBlockSource(&state_->idBlocks);
  state_->context.SetFactoryResolver(&state_->factory);
  state_->finder.SetRegistry(GetGlobalServiceRegistry());
  state_->objects.SetGlobalFinder(&state_->finder);
  if (SubscriberHub* initMT = FindGlobalHub(kInitMTHubName)) {
    SubscriberSlot::SubscribeHub(state_->initSlot, *initMT, State::kObjectPass);
  }
  if (!state_->upnpEnabled && !state_->natpmpEnabled) {
    state_->nat.MapPort(state_->transport.Config(), false, false, state_->netCfgPath);
    return state_->StartTransport();
  }
  // The gateway maps the port before the transport binds it, on a thread
  // of its own: its waits never hold a frame.
  FrameworkApplication::LogLine("Network: looking for a gateway to map the port; the transport starts after it");
  state_->discoveryConfig = state_->transport.Config();
  state_->discoveryDone.store(false, std::memory_order_relaxed);
  state_->stopDiscovery.store(false, std::memory_order_relaxed);
  state_->discovery = new oThread(&State::DiscoveryMain, state_, -1, 0);
  state_->discovery->SetName("GatewayDiscovery");
  state_->discovery->Resume();
  return true;
}

bool ClientWorld::TransportPending() const { return state_->discovery != nullptr; }

void ClientWorld::SetNatPmpGateway(uint32_t ipv4) { state_->nat.SetNatPmpGateway(ipv4); }

void ClientWorld::NetworkStep(float seconds) {
  if (!state_->started) return;
  if (state_->discovery != nullptr && state_->discoveryDone.load(std::memory_order_acquire)) {
    state_->EndDiscovery(false);
    state_->transport.Config() = state_->discoveryConfig;
    FrameworkApplication::LogLine(state_->nat.Mapper() != nullptr ? "Network: the gateway mapped the port"
                                                                  : "Network: no gateway mapped the port");
    if (!state_->StartTransport()) {
      FrameworkApplication::LogLine("Network: the transport did not start; running without it");
    }
  }
  state_->transport.Frame(seconds);
  state_->nat.Frame(seconds);
  state_->context.Update(seconds);
}

void ClientWorld::ShutDown() {
  if (!state_->started) return;
  state_->started = false;
  state_->context.SetClosing();
  state_->EndDiscovery(true);
  state_->context.SetFactoryResolver(nullptr);
  if (SubscriberHub* initMT = FindGlobalHub(kInitMTHubName)) {
    SubscriberSlot::UnsubscribeHub(state_->initSlot, *initMT, State::kObjectPass);
  }
  state_->context.DetachTransport();
  state_->nat.Detach();
  state_->transport.Shutdown();
  state_->transportStarted = false;
}

oNetObjectContext& ClientWorld::Context() const { return state_->context; }

GameObjectSystem& ClientWorld::Objects() const { return state_->objects; }

ObjectFactory& ClientWorld::Factory() const { return state_->factory; }

bool ClientWorld::HasTransport() const { return state_->transport.Get() != nullptr; }

oNet2::Transport* ClientWorld::GetTransport() const { return state_->transport.Get(); }

uint32_t ClientWorld::ObjectCount() const { return state_->objects.ObjectCount(); }
