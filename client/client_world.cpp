#include "client/client_world.h"

#include <new>

#include "engine/net/nat/nat_traversal.h"
#include "engine/net/transport_host.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/static_registration.h"
#include "src/core/app/subscriber_hub.h"

struct ClientWorld::State {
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
  state_->objects.SetGlobalFinder(GetGlobalServiceRegistry());
  if (SubscriberHub* initMT = FindGlobalHub(kInitMTHubName)) {
    SubscriberSlot::SubscribeHub(state_->initSlot, *initMT, State::kObjectPass);
  }
  // The gateway maps the port before the transport binds it.
  state_->nat.MapPort(state_->transport.Config(), state_->upnpEnabled, state_->natpmpEnabled, state_->netCfgPath);
  state_->transportStarted = state_->transport.Start();
  if (state_->transportStarted) {
    state_->nat.Attach(*state_->transport.Get());
    // Replication between machines runs over the transport from here on.
    state_->context.AttachTransport(*state_->transport.Get());
  }
  return state_->transportStarted;
}

void ClientWorld::NetworkStep(float seconds) {
  if (!state_->started) return;
  state_->transport.Frame(seconds);
  state_->nat.Frame(seconds);
  state_->context.Update(seconds);
}

void ClientWorld::ShutDown() {
  if (!state_->started) return;
  state_->started = false;
  state_->context.SetClosing();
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

uint32_t ClientWorld::ObjectCount() const { return state_->objects.ObjectCount(); }
