// The scripted neighbours of the "ship" and "cockpit" scenes: a ship's
// control, drive, docking, physics, supercruise module, frame shift drive,
// defences and contacts as plain values the scene's timeline sets; the
// flight state with its audio update hubs; the component that offers them
// on an object (given by address as its data); an activity owner over an
// object; the ship voice's recording side, what a shot strikes and the
// local player's ship as the impacts ask; and the writer of activity
// descriptions into the resource arena.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/player_manager.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/weapon_ammunition.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/physics/collision_handler.h"
#include "game/physics/physics_body_owner.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/standin_galaxy/arena_image.h"

// The flight state as the audio hears it (0 normal flight, 1 supercruise)
// and its two update hubs, run by the scene once a frame: A in normal
// flight, B in supercruise.
class SceneFlight final : public IFlightTransitionAudio, public IFlightTransitionState {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  // Each drive charge's last second (its state), as told.
  void NotifyCountdownLast(int32_t charge) override { countdownLast.push_back(charge); }
  int32_t GetState() const override { return state; }
  void Run(float dt) {
    if (state == 0) hubA.Run(&dt);
    if (state == 1) hubB.Run(&dt);
  }
  int32_t state = 0;
  std::vector<int32_t> countdownLast;
  AudioUpdateHubA hubA;
  AudioUpdateHubB hubB;
};

class SceneControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

class SceneDrive final : public IDriveProperties {
 public:
  oVector4 GetItemMaxSpeed() const override { return oVector4(maxSpeed, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return speed; }
  float GetSpeedProportion() const override { return maxSpeed > 0.0f ? speed / maxSpeed : 0.0f; }
  float GetSignedSpeedProportion() const override { return GetSpeedProportion(); }
  float GetDemandedSpeedProportion() const override { return GetSpeedProportion(); }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  oVector4 GetRotationRates() const override { return oVector4(pitch, 0.0f, 0.0f, 0.0f); }
  int32_t GetDriveState() const override { return driveState; }
  float maxSpeed = 100.0f;
  float speed = 0.0f;
  float pitch = 0.0f;
  int32_t driveState = 0;
};

class SceneDocking final : public IShipDocking {
 public:
  bool IsLanded() const override { return state >= 4 && state <= 8; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  uint8_t GetAssignedPadIndex() const override { return pad; }
  int32_t GetDockingMode() const override { return mode; }
  void GetPadPosition(float out[3]) const override {
    out[0] = padOffset;
    out[1] = 0.0f;
    out[2] = 0.0f;
  }
  int32_t state = 0;
  // 2 while cleared to land; the pad's number and how far the ship is
  // beside the pad centre (m).
  int32_t mode = 0;
  uint8_t pad = 0xFF;
  float padOffset = 0.0f;
};

class SceneShipPhysics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, speed, 0.0f); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetSpeedVector() const override { return oVector4(speed, 0.0f, 0.0f, 0.0f); }
  float speed = 0.0f;
};

class SceneSupercruise final : public ISupercruiseModule {
 public:
  bool IsInterdicted() const override { return interdicted; }
  float GetInterdictionBalance() const override { return balance; }
  GameObjectHandle GetInterdictionOpponent() const override { return opponent; }
  bool interdicted = false;
  float balance = 0.0f;
  GameObjectHandle opponent;
};

// A frame shift drive that charges over `duration` seconds once Charge is
// called, in the drive state of its charge (1 for supercruise, 5 for a
// hyperspace jump), after `spool` seconds at no charge, then holds its
// completed stage until Finish.
class SceneFrameShift final : public IFrameShiftDrive {
 public:
  static constexpr int32_t kSupercruise = 1;
  static constexpr int32_t kJump = 5;
  void SetSetupFlag(uint32_t) override {}
  float GetChargeFraction() const override { return charging ? fraction : 0.0f; }
  float GetChargeDuration() const override { return duration; }
  int32_t GetState() const override { return charging ? state : 0; }
  float GetStageValue() const override { return charging && fraction >= 1.0f ? 1.0f : 0.0f; }
  bool IsFinished() const override { return false; }
  void Charge(float seconds, int32_t chargeState = kSupercruise, float spoolSeconds = 0.0f) {
    charging = true;
    state = chargeState;
    duration = seconds;
    spool = spoolSeconds;
    fraction = 0.0f;
  }
  // One frame: the spool runs out first (its last frame adds no charge).
  void Advance(float dt) {
    if (!charging) return;
    if (spool > 0.0f) {
      spool -= dt;
      if (spool < 1e-4f) spool = 0.0f;
      return;
    }
    if (duration > 0.0f) fraction = std::min(fraction + dt / duration, 1.0f);
  }
  void Finish() { charging = false; }
  bool charging = false;
  int32_t state = kSupercruise;
  float duration = 0.0f;
  float spool = 0.0f;
  float fraction = 0.0f;
};

class SceneDefences final : public IDamageStatus {
 public:
  bool IsShip() const override { return true; }
  bool HasShields() const override { return true; }
  float GetHealth() const override { return health; }
  float GetAverageShieldDamage() const override { return shieldDamage; }
  float health = 1.0f;
  float shieldDamage = 0.0f;
};

// The ship's contacts as the scene begins, moves and ends them.
class SceneContacts final : public ICollisionHandler {
 public:
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ICollisionHandler>(); }
  void AddContactListener(IContactListener* listener, bool) override {
    if (listener != nullptr) listeners.push_back(listener);
  }
  void RemoveContactListener(IContactListener* listener) override { std::erase(listeners, listener); }
  bool OnContact(oPhysics::Body*, oPhysics::Contact*, uint32_t, uint8_t*) override { return false; }
  std::vector<IContactListener*> listeners;
};

// A weapon's magazine and its reload as the mount's sound reads them: no
// rounds loaded while it reloads.
class SceneWeaponState final : public IWeaponReloadState, public IWeaponProperties, public IWeaponAmmunition {
 public:
  bool IsReloading(int32_t kind) const override { return kind == 0 && reloading; }
  float GetReloadTime() const override { return reloadTime; }
  uint32_t GetLoadedRounds() const override { return reloading ? 0 : capacity; }
  uint32_t GetCapacity() const override { return capacity; }
  bool reloading = false;
  float reloadTime = 2.0f;
  uint32_t capacity = 20;
};

// A heat sink launcher that vents while the scene says so, for 3 seconds.
class SceneHeatsink final : public IHeatsinkLauncher {
 public:
  void LaunchHeatsink() override {}
  bool CanLaunch() const override { return !deploying; }
  void RequestLaunch() override {}
  bool IsBusyOrLoaded() const override { return deploying; }
  bool IsDeploying() const override { return deploying; }
  float GetDeployTime() const override { return 3.0f; }
  bool deploying = false;
};

// The ship as its cockpit: the player's ship names itself, so that the
// sounds played on the cockpit's emitters play on the ship's.
class SceneSpaceShip final : public ISpaceShip {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetCockpitObject() const override { return cockpit; }
  GameObjectHandle cockpit;
};

// The ship voice's side of a ship's sound: the callouts it was told, in
// order, with their values.
class SceneCallouts final : public IShipAudioListener {
 public:
  void Callout(uint32_t callout, int32_t value) override { told.emplace_back(callout, value); }
  std::vector<std::pair<uint32_t, int32_t>> told;
};

// What a shot strikes on a ship: the owner of the ship's body, answering
// as the impact receiver (whether the ship is the local player's) and
// otherwise as the ship's object.
class SceneStruck final : public PhysicsBodyOwner, public IImpactReceiver {
 public:
  void* LookupBodyInterface(InterfaceId id) const override;
  oStringA OwnerName() const override { return oStringA("SceneShip"); }
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
               oVector4* localDirection) const override {
    *localPosition = position;
    *localDirection = direction;
  }
  void ApplyDamage(oVector4, oVector4, oVector4, const DamageInfo&, const DamageAmounts&, const oStringA&,
                   uint32_t) override {}
  void ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo&, const DamageAmounts&) override {}
  bool IsLocalPlayers() const override { return local; }
  GameObjectHandle ship;
  bool local = false;
};

// The local player's ship as the impacts ask for it.
class ScenePlayers final : public IPlayerManager {
 public:
  GameObjectHandle GetLocalPlayerShip() const override { return ship; }
  GameObjectHandle ship;
};

class IAudioConditionManager;
class IAudioService;
class IItemDatabase;
class IKilnstar;

// One ship's (or weapon mount's) neighbours.
struct SceneShipFakes {
  ScenePlace place;
  BareRig rig;
  SceneControl control;
  SceneDrive drive;
  SceneDocking docking;
  SceneShipPhysics physics;
  SceneSupercruise supercruise;
  SceneFrameShift frameShift;
  SceneDefences defences;
  SceneContacts contacts;
  SceneWeaponState weapon;
  SceneHeatsink heatsink;
  SceneSpaceShip spaceShip;
  SceneFlight* flight = nullptr;
  // The items the object's sound finds its description in (none: not
  // offered).
  IItemDatabase* items = nullptr;
  // The star systems the object's sound finds its body in (none: not
  // offered).
  IKilnstar* systems = nullptr;
  // The kit's audio service and conditions, as the object's own.
  IAudioService* audio = nullptr;
  IAudioConditionManager* conditions = nullptr;
};

// The ship's neighbours on its object, given by address as the component's
// data.
class SceneShipServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneShip";
  SceneShipServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(*static_cast<SceneShipFakes* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  SceneShipFakes* fakes_;
};

// An activity's owner: `object` is the object it belongs to and whose
// interfaces it finds first, `lookup` the one it finds the others in (a
// thruster module's or a mount's activity finds its ship's), its parameter
// table its own; `span` the bytes of its description.
class SceneActivityOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return GameObject::FromHandle(object); }
  void* LookupInterface(InterfaceId id) const override;
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;

  GameObjectHandle object;
  GameObjectHandle lookup;
  mutable GenericParamTable params;
  ActivityDataSpan span;
};

// An activity's description: word 0 the class key, then its parameters;
// records and texts follow in the same block, so that all of it lies in the
// span it is placed in.
class SceneDescription {
 public:
  SceneDescription(uint32_t classKey, uint32_t params);
  // Parameter n.
  void Number(uint32_t n, uint32_t value) { block_.PutU32(Slot(n), value); }
  void Float(uint32_t n, float value) { block_.PutF32(Slot(n), value); }
  void Text(uint32_t n, const char* text) { block_.PointAtText(Slot(n), text); }
  // A record of `words` words at parameter n; its offset for the Put calls.
  uint32_t Record(uint32_t n, uint32_t words);
  // Word i of a record.
  void PutNumber(uint32_t record, uint32_t i, uint32_t value) { block_.PutU32(record + 4 * i, value); }
  void PutFloat(uint32_t record, uint32_t i, float value) { block_.PutF32(record + 4 * i, value); }
  void PutText(uint32_t record, uint32_t i, const char* text) { block_.PointAtText(record + 4 * i, text); }
  // A record of `words` words at word i of a record.
  uint32_t PutRecord(uint32_t record, uint32_t i, uint32_t words);
  // Places the block in the arena; false when there is no room.
  bool Place();
  const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(image_.Data()); }
  uint32_t WordCount() const { return params_ + 1; }
  ActivityDataSpan Span() const { return {image_.Data(), image_.Size()}; }

 private:
  uint32_t Slot(uint32_t n) const { return 4 * (n + 1); }
  BlockBuilder block_;
  ArenaImage image_;
  uint32_t params_;
};
