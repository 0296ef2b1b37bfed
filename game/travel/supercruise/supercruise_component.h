// SupercruiseComponent (key 0x56EDD752): the component a ship carries while
// it is in supercruise. It answers ISupercruise, checks the fuel for the
// ship's fuel service, and runs two frame updates:
//
//   - the main update (authority only): once exiting, the exit timer runs
//     and past 0.75 s, in the game state, the flow gets
//     "PrepareForCruiseOutro" and the update leaves its list; otherwise the
//     drive's drop band, speed and angle are measured against the
//     navigation target (a visible frame shift cloud), else the selected
//     location (a station, outpost, handed-in location or cluster the pilot
//     may drop at, in the current system), else the last target; module
//     failures, the pilot's request, the fuel and the drop flags then
//     decide the drop (the rules of supercruise_drop.h), and the pilot's
//     request flag is cleared;
//   - the slowdown update: the authority computes the speed limit near the
//     system's bodies, the selected location and the selected cloud
//     (supercruise_slowdown.h, replicated), and every machine hands
//     1 - slowdown to the drive (reason 2).
//
// Drops go through HandleExit, which starts the exit once: never while
// exiting, while the ship's exit is blocked, outside the game state or
// while the ship is not live. A ship flown by a player hands the exit to
// its character: the pending transition is cancelled; an emergency exit
// shakes and spins the ship by its speed, damages the hull and the modules
// that are not exempt, reports "EmergencyDrop" and adds heat; the exit
// frame lies at the location (moved out along the approach by the offset,
// then kept clear of a station, ring or cluster), and the transition to
// "CruiseOutroLocation" begins there with a frame shift cloud left behind.
// The character's current location gives up its marker (ILocationMarker)
// when it holds one.
// A computer-controlled ship leaves its cloud and wake and is killed.
// On a ship the local player does not fly, the "CruiseShipEffects" machine
// is set to "Effects" at the start, and on every machine to
// "Effects_Interdictee" while another ship interdicts this one.
// Without a given record, DropFromSupercruise exits at the station whose
// capture sphere holds the ship, else where the ship is.
//
// SpawnExitCloud makes the cloud ("FSDCloud_SuperToNormal") and, for a
// computer-controlled ship, its wake ("HyperspaceWake"): only on the
// ship's authority and once per component; the objects replicate to the
// machines that share the ship.
//
// The drive values come from the ship item's ship record (definition word
// 11): ten f32 from byte 624, after the bounty multiplier.
//
// The graphics manager's space mist is switched off when the component
// is attached and again when it goes.
//
// Component data: f32 values by index (SupercruiseData); index 2 is the
// window in which a second drop request while too fast confirms the
// emergency stop. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/items/ship_item_record.h"
#include "game/travel/supercruise/body_ray_test.h"
#include "game/travel/supercruise/supercruise_drop.h"
#include "game/travel/supercruise/supercruise_exit.h"
#include "game/travel/supercruise/supercruise_slowdown.h"
#include "src/core/app/subscriber_hub.h"

class IPlayerCharacter;
struct LocationRecord;

// The frame shift drive's values of a ship record, in their order.
struct SupercruiseDriveRecord {
  static constexpr uint32_t kFirstByte = ShipItemRecord::kSupercruiseDrive;
  static constexpr uint32_t kValues = 10;

  float starLogOffset = 0.0f;
  float starLogScale = 0.0f;
  float massiveMinimum = 0.0f;
  float starMinimum = 0.0f;
  float supercruiseParameter = 0.0f;
  float surfaceClearance = 0.0f;
  float minDropDistance = 0.0f;
  float maxDropDistance = 0.0f;
  float maxDropSpeed = 0.0f;
  float maxDropAngleDegrees = 0.0f;

  // All 0 (and false) when the item has no ship record reaching past them.
  static bool Read(const ItemHandle& shipItem, SupercruiseDriveRecord* out);
};
static_assert(sizeof(SupercruiseDriveRecord) == 4 * SupercruiseDriveRecord::kValues, "ten f32");
static_assert(SupercruiseDriveRecord::kFirstByte >= ShipItemRecord::kBountyMultiplier + 4 &&
                  SupercruiseDriveRecord::kFirstByte + sizeof(SupercruiseDriveRecord) <=
                      ShipItemRecord::kHullRumbleThreshold,
              "between the bounty multiplier and the hull's rumble");

// The exit a drop asked for: where, the destination id, the distance kept
// from the location, and how.
struct SupercruiseExit {
  BodyFrameLocation location;
  uint64_t id = 0;
  double offset = 0.0;
  bool emergency = false;
  bool useOffset = false;
  GameObjectHandle droppedAt;
};

class SupercruiseComponent final : public ComponentBase, public ISupercruise, public IFuelConsumer {
 public:
  static constexpr const char* kClassName = "SupercruiseComponent";
  static constexpr uint32_t kClassKey = 0x56EDD752u;
  static constexpr uint32_t kPoolElements = 16;
  static constexpr float kMinimumReferenceSpeed = 500000.0f;
  // The ship's effects machine and its states, set on ships the local
  // player does not fly.
  static constexpr const char* kEffectsMachine = "CruiseShipEffects";
  static constexpr const char* kEffectsState = "Effects";
  static constexpr const char* kInterdicteeEffectsState = "Effects_Interdictee";

  SupercruiseComponent(GameObject* owner, const void* data);
  ~SupercruiseComponent() override;

  // Hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The slowdown goes out when it changed, and all over again once the
  // ship's authority moves; a received one that is not finite or outside
  // [0, 1) reads 0.
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnVariablesReceived() override;

  // The two frame updates.
  bool Update(float dt);
  bool UpdateSlowdown(float dt);

  // ISupercruise.
  bool IsSupercruising() const override { return true; }
  bool IsExiting() const override { return exiting_; }
  float GetExitProgress() const override { return supercruise::ExitProgress(exiting_, exitTimer_); }
  bool SweepMove(const oVector4& from, const oVector4& to, float radius, const SystemBody** hitBody, oVector4* stop,
                 BodyFrameLocation* onBody) const override;
  bool RayTestBodies(const oVector3d& start, const oVector3d& end, double inflation, const SystemBody** hitBody,
                     oVector3d* hitPoint, bool ignoreLeaving) const override;
  float GetTopSpeed() const override;
  float GetStarMinimumSpeed() const override { return drive_.starMinimum; }
  void RequestExitAt(const BodyFrameLocation& location) override;
  void RequestDrop() override { drop_.dropRequested = true; }
  void RequestEmergencyDrop() override {
    drop_.dropRequested = true;
    drop_.emergency = true;
  }
  const SystemBody* GetSlowdownBody() const override { return slowdown_.body; }
  void SetLastTarget(const BodyFrameLocation& location) override { lastTarget_ = location; }
  void SetInterdictor(const GameObjectHandle& interdictor) override { interdictor_ = interdictor; }
  void SetSecondInterdictor(const GameObjectHandle& interdictor) override { secondInterdictor_ = interdictor; }
  bool IsInterdicted() const override { return Interdicted(); }
  void SetFreeFlag(bool value) override { freeFlag_ = value; }
  bool GetFreeFlag() const override { return freeFlag_; }
  float GetReferenceSpeed(float factor) const override;
  const DropConditions* GetDropConditions() const override { return &conditions_; }

  // The fuel check: the fuel the drive takes for the amount.
  float CheckFuel(float amount, float available) override;

  // The exit routine: true when the exit began.
  bool HandleExit(const SupercruiseExit& exit);
  // Drops at the station whose capture sphere holds the ship, else where
  // the ship is.
  void DropFromSupercruise(bool emergency);
  // Keeps the exit frame clear of the body it lies at (out: the distance
  // moved); false when it stays.
  bool ApplyExitOffset(BodyFrameLocation* frame, double* distance, bool emergency);
  // The cloud a leaving ship leaves (and a computer-controlled ship's
  // wake); false when refused (not live, not the authority, made before).
  bool SpawnExitCloud(const BodyFrameLocation& location, bool secondInterdicted, bool interdicted,
                      const GameObjectHandle& interdictor);
  const GameObjectHandle& ExitCloud() const { return exitCloud_; }
  // The orbital velocity of the selected location about its planet (zero
  // for other locations).
  oVector3d GetTargetOrbitVelocity() const;

  // What tests and the exit's later steps read.
  const SupercruiseExit& Exit() const { return exit_; }
  const SupercruiseSlowdown& Slowdown() const { return slowdown_; }
  const DropState& DropFlags() const { return drop_; }
  void SetTargetDropRequested() { drop_.targetDropRequested = true; }

 private:
  // The selected location when the pilot may drop at it (null otherwise).
  const LocationRecord* DropLocation() const;
  void TargetDrop(const GameObjectHandle& target, const LocationRecord* selected);
  // The location moved to where the ship's way to it first meets the
  // body's surface (PlanetSurfaceRayTest with the drive's clearance); kept
  // when the way misses it.
  void PlaceAgainstSurface(const SystemBody& body, BodyFrameLocation* location) const;
  void Post(int32_t channel, const char* text);
  bool ModuleFailed(const GameObjectHandle& module) const;
  // HandleExit's parts: the emergency's punishment, what a player's
  // character is told, and the exit frame.
  void PunishEmergencyExit(IPlayerCharacter* character);
  void TellCharacter(IPlayerCharacter* character, const SupercruiseExit& exit);
  BodyFrameLocation ExitFrame(const SupercruiseExit& exit) const;
  bool Interdicted() const { return interdictor_.IsSet() || secondInterdictor_.IsSet(); }
  // The effects machine to the state, when the ship has it and the local
  // player does not fly the ship.
  void SetShipEffects(const char* state);
  // The interdictee's effect while another ship interdicts this one.
  void SwitchInterdictionEffect();

  supercruise::SupercruiseData values_;
  SupercruiseDriveRecord drive_;
  SubscriberSlot mainSlot_;
  SubscriberSlot slowdownSlot_;
  SupercruiseSlowdown slowdown_;
  double slowdownValue_ = 0.0;  // replicated
  DropState drop_;
  DropConditions conditions_;
  SupercruiseExit exit_;
  BodyFrameLocation givenExit_;
  BodyFrameLocation lastTarget_;
  GameObjectHandle interdictor_;
  GameObjectHandle secondInterdictor_;
  GameObjectHandle engineModule_;
  GameObjectHandle driveModule_;
  GameObjectHandle exitCloud_;
  IFuelService* fuelService_ = nullptr;
  float exitTimer_ = 0.0f;
  bool exiting_ = false;
  bool freeFlag_ = false;
  bool cloudSpawned_ = false;
  bool slowdownChanged_ = false;
  bool interdicteeEffectShown_ = false;

  static const UpdatePass<SupercruiseComponent, &SupercruiseComponent::mainSlot_, float, &SupercruiseComponent::Update>
      kMainPass;
  static const UpdatePass<SupercruiseComponent, &SupercruiseComponent::slowdownSlot_, float,
                          &SupercruiseComponent::UpdateSlowdown>
      kSlowdownPass;
};
