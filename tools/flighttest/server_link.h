// FlightServerLink: a traffic flight's link to a game server, the
// client's own server admin register over a transport of its own. Its
// root ("FlightTestServerRoot") keeps the register, whose primary link is
// the server; once the transport knows its path's packet size the link
// logs in with the stand-in credentials below (the island server asks only
// that none is empty), and the server's "ServerAdmin", made in this
// context, registers with the register. The traffic's allocations then go
// to the server through ServerShipAllocations over the register. The two
// classes are the game-flow module's (the flight's tool world registers
// them).
//
// Game thread: the flight ticks it once a frame.
#pragma once

#include <memory>
#include <string>

#include "engine/net/address.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/ai_traffic/server_allocations.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/serialisation/service_registry.h"

namespace flighttest {

class FlightServerLink final : private IRootObjectProvider, private IPrototypeSource {
 public:
  // The stand-in credentials of the login.
  static constexpr const char* kMachineId = "StandInFlightMachine";
  static constexpr const char* kMachineToken = "StandInFlightMachineToken";
  static constexpr const char* kAuthToken = "StandInFlightAuthToken";

  FlightServerLink();
  ~FlightServerLink();
  FlightServerLink(const FlightServerLink&) = delete;
  FlightServerLink& operator=(const FlightServerLink&) = delete;

  // The link to the server at "a.b.c.d:port" (once the game-flow
  // module's classes are registered); false, with the reason, when the
  // address is not one, the transport cannot start or the root lacks its
  // register. Until then every allocation is refused.
  bool Start(const std::string& address, std::string* why);
  // The transport, the context and the objects, then the login once it can
  // go, then the allocations' answers.
  void Tick(float dt);
  // True once the server's admin registered for the primary link.
  bool IsRegistered() const;
  // True once the login failed or the server disconnected the link.
  bool HasFailed() const;
  IShipAllocations* Allocations() { return allocations_.get(); }
  const ServerShipAllocations* ServerAllocations() const { return allocations_.get(); }

 private:
  GameObjectHandle GetRootObject() const override { return root_; }
  oNetObjectContext* GetNetContext() const override { return const_cast<oNetObjectContext*>(&context_); }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  const ObjectPrototype* FindPrototype(const oStringA& name) override;

  ObjectPrototype rootPrototype_{oStringA("FlightTestServerRoot")};
  ObjectPrototype adminPrototype_{oStringA("ServerAdmin")};
  oNet2::Transport transport_{NetworkConfig{}};
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  GameObjectHandle root_;
  ServerAdminRegister* register_ = nullptr;
  bool loginSent_ = false;
  // Last: its records go back to the register before the register goes.
  std::unique_ptr<ServerShipAllocations> allocations_;
};

}  // namespace flighttest
