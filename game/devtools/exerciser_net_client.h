// ExerciserNetClient: an exerciser unit's own client. It has a datagram
// transport (a copy of the main transport's settings) and a replication
// context over it, an object system whose root is made from the prototype
// "ServerExerciserRootGameObject" (its server admin register finds the
// server's "ServerAdmin" through the same prototype source), and a web
// login of its own. The configured game server is the primary server link
// from the start, so it is the transport's server machine and the id
// provider. The unit's test account goes to the login as its two session
// tokens; neither is ever logged.
//
// Game thread only: the unit ticks it once a frame.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/address.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/session.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_login.h"
#include "game/devtools/server_exerciser.h"
#include "src/core/serialisation/service_registry.h"

class ServerAdminRegister;
class XmlElement;

struct ExerciserNetSettings {
  // The main transport's settings, copied for every unit.
  NetworkConfig network;
  // The game server the units link to (ipv4 0: none configured).
  oNet2::Address server;
  // The web API every unit logs in through (null: none; not owned).
  oWeb::HttpClient* http = nullptr;
  oWeb::WebApiSettings web;
  // Finds "ServerExerciserRootGameObject" and "ServerAdmin" (not owned).
  IPrototypeSource* prototypes = nullptr;
};

// "ServerAddress" ("a.b.c.d:port") of the "ServerExerciser" section of a
// settings root (the root itself when it is named so, else its child);
// false, out untouched, when it is missing or no such address.
bool ReadExerciserServerAddress(const XmlElement* settings, oNet2::Address& out);

class ExerciserNetClient final : public IExerciserClient, private IRootObjectProvider, private IPrototypeSource {
 public:
  // Null, with the reason, when no server is configured, the transport
  // cannot start or the root's prototype is missing or lacks the register.
  static std::unique_ptr<ExerciserNetClient> Make(const ExerciserNetSettings& settings, const ExerciserUnitSetup& setup,
                                                  oStringA* why);
  ~ExerciserNetClient() override;
  ExerciserNetClient(const ExerciserNetClient&) = delete;
  ExerciserNetClient& operator=(const ExerciserNetClient&) = delete;

  void Tick(float dt) override;
  bool IsLoggedIn() const override { return login_.IsLoggedIn(); }
  bool CanAllocateIds() const override;
  void Connect() override;
  const void* ServerAdmin() const override;
  const void* Register() const override { return register_; }
  const void* Requester() const override { return register_; }
  std::shared_ptr<IslandClaim> RequestLocation(const DoubleTransform& record, const IslandClaimInfo& request) override;
  void SendPosition(IslandClaim& claim, const DoubleTransform& record, float first, float second) override;
  void JoinSession(const oNet2::MachineHandle& machine, uint64_t sessionId) override;
  void LeaveSession() override;
  void KillRoot() override;
  bool IsRootTornDown() const override;

  oNet2::Transport& Transport() { return transport_; }
  oNetObjectContext& Context() { return context_; }
  ServerAdminRegister* AdminRegister() const { return register_; }
  const GameObjectHandle& Root() const { return root_; }

 private:
  ExerciserNetClient(const ExerciserNetSettings& settings);
  bool Build(const ExerciserNetSettings& settings, const ExerciserUnitSetup& setup, oStringA* why);

  // IRootObjectProvider and IPrototypeSource.
  GameObjectHandle GetRootObject() const override { return root_; }
  oNetObjectContext* GetNetContext() const override { return const_cast<oNetObjectContext*>(&context_); }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  const ObjectPrototype* FindPrototype(const oStringA& name) override;

  oNet2::Transport transport_;
  oNetObjectContext context_;
  ServiceRegistry global_;
  IPrototypeSource* prototypes_ = nullptr;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  // The login waits for the web API's clock; later the server's admin
  // pings it.
  oWeb::ServerTime time_;
  oWeb::WebApiLogin login_;
  GameObjectHandle root_;
  ServerAdminRegister* register_ = nullptr;
  SessionHandle session_;
  bool connected_ = false;
};
