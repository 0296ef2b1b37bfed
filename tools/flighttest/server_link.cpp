/*
 * Connects to a server over a transport and object context of its own and logs in there. Start
 * checks the address, fills the two prototypes, builds the object system and its factory, makes
 * the root and takes the register from it. Tick then moves the transport, the context and the
 * objects on, sends the login once and polls for its answer, so it has to be called repeatedly
 * after Start. IsRegistered and HasFailed tell from the primary link's state how the login stands.
 */
#include "tools/flighttest/server_link.h"

#include "engine/net/machine.h"
#include "engine/objects/game_object.h"

namespace flighttest {

namespace {

// Passes a killed root may take to leave its system.
constexpr int kTeardownPasses = 16;

}  // namespace

FlightServerLink::FlightServerLink() { allocations_ = std::make_unique<ServerShipAllocations>(nullptr); }

// The order matters: the allocations were given the register, and the register comes from the
// root, so both are let go before the root is killed. The kill gets up to kTeardownPasses passes
// to take effect and stops waiting once the handle finds no object. The resolver is cleared before
// the factory it points at is freed, and the transport is detached after the system built on the
// context has gone.
FlightServerLink::~FlightServerLink() {
  allocations_.reset();
  register_ = nullptr;
  if (system_ != nullptr && GameObject::FromHandle(root_) != nullptr) {
    root_.KillObject(0);
    for (int i = 0; i < kTeardownPasses && GameObject::FromHandle(root_) != nullptr; ++i) system_->RunPass(0.0f);
  }
  root_.Reset();
  context_.SetFactoryResolver(nullptr);
  system_.reset();
  factory_.reset();
  context_.DetachTransport();
}

const ObjectPrototype* FlightServerLink::FindPrototype(const oStringA& name) {
  if (name == adminPrototype_.Name()) return &adminPrototype_;
  if (name == rootPrototype_.Name()) return &rootPrototype_;
  return nullptr;
}

bool FlightServerLink::Start(const std::string& address, std::string* why) {
  oNet2::Address server;
  if (!oNet2::ParseAddress(address.c_str(), server) || server.ipv4 == 0 || server.port == 0) {
    *why = "not a server address: " + address;
    return false;
  }
  const char byte = 0;
  if (!rootPrototype_.AddComponentByKey(ServerAdminRegister::kFactoryKey, &byte, 1) ||
      !adminPrototype_.AddComponent(oStringA(ServerAdmin::kInterfaceName), &byte, 1)) {
    *why = "the server link's prototypes cannot be made (the game-flow classes are not registered)";
    return false;
  }
  if (!transport_.Start()) {
    *why = "the server link's transport could not start";
    return false;
  }
  context_.AttachTransport(transport_);
  system_ = std::make_unique<GameObjectSystem>(context_);
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_, static_cast<IPrototypeSource*>(this));
  context_.SetFactoryResolver(factory_.get());
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
  global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
  root_ = factory_->CreateFromPrototype(rootPrototype_, true, GameObjectHandle());
  GameObject* root = GameObject::FromHandle(root_);
  if (root == nullptr) {
    *why = "the server link's root could not be made";
    return false;
  }
  root->GoLive();
  system_->RunPass(0.0f);
  register_ = static_cast<ServerAdminRegister*>(root->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
  if (register_ == nullptr) {
    *why = "the server link's root has no ServerAdminRegister";
    return false;
  }
  // The server's admin, made in this context, finds its register here.
  global_.Register(InterfaceIdFor<ServerAdminRegister>(), register_);
  global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(register_));
  register_->SetPrimaryServerLink(register_->GetOrCreateLink(transport_.FindOrCreateMachine(server)));
  allocations_->SetRegister(register_);
  return true;
}

void FlightServerLink::Tick(float dt) {
  if (system_ == nullptr) return;
  transport_.Update(dt);
  context_.Update(dt);
  system_->RunPass(dt);
  ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
  // The login goes out once the transport knows its path's packet size.
  if (link != nullptr && !loginSent_ && context_.GetIdProvider().CanAllocate() && transport_.IsMtuDiscoveryDone()) {
    link->SendLogin(oStringA(kMachineId), oStringA(kMachineToken), oStringA(kAuthToken), false);
    // Never cleared again here, so one link object sends its login a single time, whatever the
    // answer.
    loginSent_ = true;
  }
  // The state is read after the send above, so the first poll can come in the same tick as the
  // login.
  if (link != nullptr && link->State() == ServerLink::kLoginSent) link->PollLogin();
  if (allocations_ != nullptr) allocations_->Update();
}

bool FlightServerLink::IsRegistered() const {
  ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
  return link != nullptr && link->State() == ServerLink::kAdminRegistered && register_->GetServerAdmin() != nullptr;
}

// No primary link counts as failed, so this is true before Start as well. While a login is still
// under way, both this and IsRegistered are false.
bool FlightServerLink::HasFailed() const {
  ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
  return link == nullptr || link->State() == ServerLink::kFailed || link->IsSpent();
}

}  // namespace flighttest
