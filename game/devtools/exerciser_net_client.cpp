/*
 * Builds, ticks and takes down the private network client of one exerciser unit. Make runs the
 * constructor and then Build, which wires transport, context, object system and factory together
 * before it creates the root object and takes the admin register from it. That register pointer is
 * the state the rest leans on: the login, the location requests and the server clock go through
 * it, and it is null again after KillRoot. Tick moves everything forward once a frame, and the
 * destructor undoes the wiring in an order that also suits a Build that stopped half way.
 */
#include "game/devtools/exerciser_net_client.h"

#include "engine/net/machine.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/island_claim.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/xml/xml_settings.h"

namespace {

// Passes a killed root may take to leave its system.
constexpr int kTeardownPasses = 16;

}  // namespace

bool ReadExerciserServerAddress(const XmlElement* settings, oNet2::Address& out) {
  const SettingsSection section(FindSettingsSection(settings, "ServerExerciser"));
  oStringA text;
  if (!ReadSettingString(section, "ServerAddress", text)) return false;
  oNet2::Address address;
  // Parsed into a local, so a refused text leaves out as it was. A zero address or port is refused
  // here because Build takes either to mean that no server is configured.
  if (!oNet2::ParseAddress(text.Text(), address) || address.ipv4 == 0 || address.port == 0) return false;
  out = address;
  return true;
}

ExerciserNetClient::ExerciserNetClient(const ExerciserNetSettings& settings)
    : transport_(settings.network), prototypes_(settings.prototypes), login_(settings.http, settings.web) {}

std::unique_ptr<ExerciserNetClient> ExerciserNetClient::Make(const ExerciserNetSettings& settings,
                                                             const ExerciserUnitSetup& setup, oStringA* why) {
  // Plain new, since the constructor is private and make_unique could not reach it. When Build
  // fails, the destructor runs on whatever had been set up by then.
  std::unique_ptr<ExerciserNetClient> client(new ExerciserNetClient(settings));
  oStringA reason;
  if (!client->Build(settings, setup, &reason)) {
    if (why != nullptr) *why = reason;
    return nullptr;
  }
  return client;
}

bool ExerciserNetClient::Build(const ExerciserNetSettings& settings, const ExerciserUnitSetup& setup, oStringA* why) {
  if (settings.server.ipv4 == 0 || settings.server.port == 0) {
    *why = "no game server is configured";
    return false;
  }
  // Looked up before the transport starts, so a missing prototype fails with nothing running yet.
  const ObjectPrototype* rootPrototype =
      prototypes_ != nullptr ? prototypes_->FindPrototype(oStringA(ServerExerciser::kRootPrototype)) : nullptr;
  if (rootPrototype == nullptr) {
    *why = oStringA::FromFormat("no prototype \"%s\"", ServerExerciser::kRootPrototype);
    return false;
  }
  if (!transport_.Start()) {
    *why = "its transport could not start";
    return false;
  }
  // Padded to at least four digits: index 7 gives "Unit0007", index 12345 gives "Unit12345".
  transport_.GetLocalMachine()->m_name = oStringA::FromFormat("Unit%04u", setup.index);
  context_.AttachTransport(transport_);
  system_ = std::make_unique<GameObjectSystem>(context_);
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_, static_cast<IPrototypeSource*>(this));
  context_.SetFactoryResolver(factory_.get());
  // These services are registered before the root is made, so its parts can already find them
  // through the global finder.
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
  global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
  global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));

  root_ = factory_->CreateFromPrototype(*rootPrototype, true, GameObjectHandle());
  GameObject* root = GameObject::FromHandle(root_);
  if (root == nullptr) {
    *why = "its root object could not be made";
    return false;
  }
  root->GoLive();
  system_->RunPass(0.0f);
  register_ = static_cast<ServerAdminRegister*>(root->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
  if (register_ == nullptr) {
    *why = oStringA::FromFormat("\"%s\" has no ServerAdminRegister", ServerExerciser::kRootPrototype);
    return false;
  }
  // The server's admin, made in this context, finds its register here.
  global_.Register(InterfaceIdFor<ServerAdminRegister>(), register_);
  global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(register_));
  // This only makes the link; the login over it waits for Connect.
  register_->SetPrimaryServerLink(register_->GetOrCreateLink(transport_.FindOrCreateMachine(settings.server)));

  // The clock and the login point at each other from here on, so the destructor has to clear both
  // pointers.
  login_.SetServerTime(&time_);
  time_.SetLogin(&login_);
  register_->AddClockSampleSink(&time_);
  login_.Start();
  login_.SetTokens(true, setup.account, setup.password);
  return true;
}

ExerciserNetClient::~ExerciserNetClient() {
  session_ = SessionHandle();
  // KillRoot runs passes, so it must come while the system, factory and transport are still in
  // place.
  if (system_ != nullptr && GameObject::FromHandle(root_) != nullptr && root_.HasLocalAuthority()) KillRoot();
  login_.Stop();
  login_.SetServerTime(nullptr);
  time_.SetLogin(nullptr);
  time_.SetServerAdmin(nullptr);
  register_ = nullptr;
  root_.Reset();
  // The context holds a bare pointer to the factory, so it is cleared before the factory goes.
  context_.SetFactoryResolver(nullptr);
  system_.reset();
  factory_.reset();
  context_.DetachTransport();
}

const ObjectPrototype* ExerciserNetClient::FindPrototype(const oStringA& name) {
  return prototypes_ != nullptr ? prototypes_->FindPrototype(name) : nullptr;
}

void ExerciserNetClient::Tick(float dt) {
  transport_.Update(dt);
  context_.Update(dt);
  if (system_ != nullptr) system_->RunPass(dt);
  login_.Update();
  // Read again each frame after the object pass, which may have changed the admin, so that the
  // clock's update below uses the current one.
  time_.SetServerAdmin(register_ != nullptr ? register_->GetServerAdmin() : nullptr);
  time_.Update(dt);
}

bool ExerciserNetClient::CanAllocateIds() const {
  // The login goes out once the transport knows its path's packet size.
  return const_cast<oNetObjectContext&>(context_).GetIdProvider().CanAllocate() && transport_.IsMtuDiscoveryDone();
}

// Sends the login at most once per client. Without a link nothing is marked, so a later call can
// still send it; connected_ means sent, not answered. Readiness is not tested here: the caller
// checks IsLoggedIn and CanAllocateIds.
void ExerciserNetClient::Connect() {
  ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
  if (link == nullptr || connected_) return;
  link->SendLogin(login_.GetMachineId(), login_.GetMachineToken(), login_.GetAuthToken(), false);
  connected_ = true;
}

const void* ExerciserNetClient::ServerAdmin() const {
  return register_ != nullptr ? register_->GetServerAdmin() : nullptr;
}

std::shared_ptr<IslandClaim> ExerciserNetClient::RequestLocation(const DoubleTransform& record,
                                                                 const IslandClaimInfo& request) {
  if (register_ == nullptr) return nullptr;
  return register_->ClaimIsland(record, request, PreallocationRecord());
}

void ExerciserNetClient::SendPosition(IslandClaim& claim, const DoubleTransform& record, float first, float second) {
  claim.UpdateArea(record, first, second);
}

void ExerciserNetClient::JoinSession(const oNet2::MachineHandle& machine, uint64_t sessionId) {
  session_ = context_.FindOrCreateSession(sessionId, oStringA("Exerciser"));
  // An unset handle is harmless later, as LeaveSession tests it too.
  if (!session_.IsSet()) return;
  session_.JoinLocalMachine();
  session_.AddMachine(machine);
}

void ExerciserNetClient::LeaveSession() {
  if (session_.IsSet()) session_.LeaveLocalMachine();
  session_ = SessionHandle();
}

void ExerciserNetClient::KillRoot() {
  if (GameObject::FromHandle(root_) == nullptr) return;
  // The register belongs to the root and the admin is reached through it, so both pointers are
  // dropped before the kill.
  time_.SetServerAdmin(nullptr);
  register_ = nullptr;
  root_.KillObject(0);
  // The loop ends as soon as the handle no longer resolves: a root gone after three passes gets no
  // fourth. It may also run out with the root still there, which IsRootTornDown then shows.
  for (int i = 0; i < kTeardownPasses && GameObject::FromHandle(root_) != nullptr; ++i) system_->RunPass(0.0f);
}

bool ExerciserNetClient::IsRootTornDown() const { return GameObject::FromHandle(root_) == nullptr; }
