#include "src/client/client_world.h"

#include <new>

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

bool ClientWorld::Start() {
  if (state_->started) return state_->transportStarted;
  state_->started = true;
  state_->context.GetIdProvider().SetBlockSource(&state_->idBlocks);
  state_->objects.SetGlobalFinder(GetGlobalServiceRegistry());
  if (SubscriberHub* initMT = FindGlobalHub(kInitMTHubName)) {
    SubscriberSlot::SubscribeHub(state_->initSlot, *initMT, State::kObjectPass);
  }
  state_->transportStarted = state_->transport.Start();
  return state_->transportStarted;
}

void ClientWorld::NetworkStep(float seconds) {
  if (!state_->started) return;
  state_->transport.Frame(seconds);
  state_->context.Update(seconds);
}

void ClientWorld::ShutDown() {
  if (!state_->started) return;
  state_->started = false;
  state_->context.SetClosing();
  if (SubscriberHub* initMT = FindGlobalHub(kInitMTHubName)) {
    SubscriberSlot::UnsubscribeHub(state_->initSlot, *initMT, State::kObjectPass);
  }
  state_->transport.Shutdown();
  state_->transportStarted = false;
}

oNetObjectContext& ClientWorld::Context() const { return state_->context; }

GameObjectSystem& ClientWorld::Objects() const { return state_->objects; }

ObjectFactory& ClientWorld::Factory() const { return state_->factory; }

bool ClientWorld::HasTransport() const { return state_->transport.Get() != nullptr; }

uint32_t ClientWorld::ObjectCount() const { return state_->objects.ObjectCount(); }
