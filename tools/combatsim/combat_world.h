// CombatWorld: the headless world the combat simulator's modes run in: the
// stand-in combat set and the stand-in item set mounted, the ship and
// module component types registered, the item database, the combat set's
// module tables, an object system with its factory over the mounted
// prototypes (state machine hosts defining their machines from the
// set's), the cockpit's message channels and the ship audio forwarded to
// what a mode provides, and frames run in the client's order (the object
// passes, game phase A, the frame-update hub, the item data loads). Modes
// spawn ships in it and run frames until what they wait for has happened
// (a frame count is only a hang guard). Not part of the client; one
// thread.
//
// Placed ships stand on the world's own place (the tool's "CombatPlace",
// ILocation) and see through "StandInRadar" (ISensorContacts), which stands
// in for the ship's sensors: it is retired once the world's ships carry
// sensor modules and signatures for SensorContactsComponent.
//
// The kinematics module is registered with the ship classes, so that a
// module may carry a real kinematic rig ("KinematicRig", over a "KRig" of
// the shared rigs) where the others still carry the stand-in one.
//
// The world also runs game phase C (the cargo hatch's scoop pass) after
// phase A, registers the cargo component types (holds, racks, canisters),
// and gives what is thrown into it, such as a cargo canister, the tool's
// "CombatDrift" place: it drifts in a straight line from where and as
// fast as it was launched. Bodies are in a physics world only once a mode
// starts one (StartPhysics). Once a mode starts the world's weapon system
// (StartImpacts), each frame also runs game phases E and D before the
// physics step and B between phases A and C.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/serialisation/service_registry.h"
#include "tools/systemrender/rig_runtime.h"

class BubbleView;
class CombatShotVisuals;
class CombatWorldParts;
class ICockpitMessages;
class IShipAudio;
class IImpactFactory;
class IItemDatabase;
class IModuleTables;
class IPrototypeSpawner;
class ObjectPrototype;
struct StateMachineDefinition;
namespace oPhysics {
class World;
}

class CombatWorld {
 public:
  // The most frames a wait runs before it gives up.
  static constexpr int kFrameGuard = 2000;
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  CombatWorld();
  ~CombatWorld();
  CombatWorld(const CombatWorld&) = delete;
  CombatWorld& operator=(const CombatWorld&) = delete;

  // The shared item data by default: the ships' hulls and the stand-in
  // rigs, where the ships, their modules, the munitions and the drones
  // find their kinematic rigs.
  static constexpr const char* kSharedRigs = systemrender::kRigSharedItemData;

  // Starts the rig runtime (the model kinds, headless unless a drawing view
  // registered them first, and the kinematics module), mounts the combat
  // set ("<combatOverlay>.ovl") and the item set under itemsRoot (with the
  // shared item data "Win32/<name>.ovl" of each name of the comma-separated
  // sharedData in every item's data scope) and starts everything; false with
  // the reason. Without the rigs among the shared data, an object whose rig
  // is one of them waits for it for good (the ship never goes live).
  bool Start(const std::string& combatOverlay, const std::string& itemsRoot, std::string* error,
             const std::string& sharedData = kSharedRigs);
  // A physics world for the bodies of what is spawned from then on (the
  // shield bubbles' bodies that weapons strike, the rigs' bodies): the
  // physics system on an object of its own, found by every object and
  // stepped in each frame after the object passes. Call after Start;
  // false with the reason.
  bool StartPhysics(std::string* error);
  // Impacts made for real from then on: the world's weapon system (on an
  // object of its own, over the physics world it starts when there is none
  // yet) makes each shot's impact, flies it through the physics world and
  // hands its hits to what it strikes; game phases B, D and E, which it
  // runs in, join the frame, and every object finds the physics world's
  // step hubs (munitions fly in them) and the space's scene index (a loose
  // octree on an object of its own: the ships and munitions enter it,
  // seekers rescan it, an ECM's pulse finds munitions through it).
  // A factory a mode provides (ProvideImpactFactory) still takes the
  // impacts in its place. False with the reason.
  bool StartImpacts(std::string* error);
  // The physics system's world (null without StartPhysics).
  oPhysics::World* PhysicsWorld() const;
  // A service the world's objects find from then on (the caller keeps it
  // alive while the world lives).
  void ProvideService(InterfaceId id, void* service);
  // Keeps what the world's objects use (such as a mode's web session) until
  // the world's objects are gone.
  void Keep(std::shared_ptr<void> owned);
  // The view the shield bubbles are drawn on (null: none); the caller
  // keeps it alive while the world lives.
  void ProvideBubbleView(BubbleView* view);
  BubbleView* Bubbles() const;

  // A live ship of the set's prototype (the local machine its authority);
  // an empty handle with the reason when it has no such prototype or does
  // not go live within the guard.
  // Flown by the local pilot (made when there is none yet), the ship is
  // the local player's from its start, so its rack also makes the modules
  // of its cockpit-only slots.
  GameObjectHandle SpawnShip(const std::string& prototype, std::string* error, bool flownByLocalPilot = false);
  // The same ship placed in the world: it stands at the position (metres,
  // unturned, at rest) and, with a radar range above 0, carries the
  // stand-in radar, which sees every other ship within that range at a
  // strength of 1 - distance / range. Components of the extra class keys
  // (with no data) follow. The local pilot may fly it, as SpawnShip's.
  GameObjectHandle SpawnShipAt(const std::string& prototype, const float position[3], float radarRange,
                               std::string* error, const std::vector<uint32_t>& extraKeys = {},
                               bool flownByLocalPilot = false);
  // A live object of a prototype made in code (its component types are the
  // caller's) under the parent, the local machine its authority; an empty
  // handle when it does not go live within the guard.
  GameObjectHandle SpawnObject(const ObjectPrototype& prototype, const GameObjectHandle& parent);
  // A live object standing for the local player's character, which the
  // world's player service answers from then on (before: none); a ship
  // whose control block names it as its pilot is the local player's. It
  // carries a CombatTally of its fire.
  GameObjectHandle SpawnLocalPilot();
  // The local pilot made from then on is a commander the web API keeps
  // under this id (0: a pilot without a commander id).
  void SetLocalCommanderId(uint64_t id);
  void Frame();
  // The projectiles' visuals as the last frame drew them.
  const CombatShotVisuals& ShotVisuals() const;
  // The factory the impacts of the world's weapons go to (null: none are
  // made); the caller keeps it alive while it is provided.
  void ProvideImpactFactory(IImpactFactory* factory);
  // The cockpit's message channels and the ship audio the world's ships
  // reach (null: nothing hears them); the caller keeps them alive while
  // they are provided.
  void ProvideCockpit(ICockpitMessages* messages, IShipAudio* audio);
  // Runs frames until done() holds; false when the guard ran out first.
  bool RunUntil(const std::function<bool()>& done);
  // The world's item database, module tables and the spawner the racks
  // make their modules through (null before Start).
  IItemDatabase* Items() const;
  const IModuleTables* Tables() const;
  IPrototypeSpawner* Spawner() const;
  // A state machine of the mounted combat set by name (null when it has
  // none of that name, or before Start).
  const StateMachineDefinition* FindMachine(const char* name) const;
  // The object's readiness text (what it waits for), or "gone".
  static std::string ReadinessOf(const GameObjectHandle& object);

 private:
  GameObjectHandle SpawnFrom(const ObjectPrototype& prototype, const std::string& name, std::string* error,
                             bool flownByLocalPilot = false);

  std::unique_ptr<CombatWorldParts> parts_;
};
