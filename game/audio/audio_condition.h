// Audio conditions: named questions about the game's state ("AtGalaxyMap")
// that audio code evaluates. The condition manager (the audio condition
// context) turns a condition text into a shared, counted AudioCondition:
// every caller holds one reference and releases it when done. A condition
// keeps a plain pointer to its manager and must not outlive it. Game
// thread; counts are plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/objects/random_service.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/condition_data.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IAudioConditionManager;

// A condition answers Evaluate in one of three forms: constant; live (asks
// its source every time and keeps the answer as the last result); cached
// (asks again only once the items' notification has marked it stale,
// otherwise answers the last result, so a new cached condition answers
// false until the manager's next notification pass).
//
// Staleness is one byte per condition: bit i is set when the item of
// binding i notified since the condition last read that bit. A cached
// condition with nothing stale answers from that byte and its last result,
// which sit together at the front of the object; the bindings, which only
// the subscription and the items touch, live in a block of their own.
class AudioCondition {
 public:
  static constexpr size_t kMaxBindings = 6;
  // Set in the stale mark of a condition that asks at every evaluation, so
  // that the mark never reads clear; no binding has this bit.
  static constexpr uint8_t kAsksAlways = 0x80;
  static_assert(kMaxBindings < 8, "every binding's bit lies below kAsksAlways");

  AudioCondition() = default;
  virtual ~AudioCondition();
  AudioCondition(const AudioCondition&) = delete;
  AudioCondition& operator=(const AudioCondition&) = delete;

  void AddRef() { ++references_; }
  // The last release deletes the condition.
  void Release() {
    if (--references_ <= 0) delete this;
  }
  int32_t References() const { return references_; }

  void SetOwner(IAudioConditionManager* owner) { owner_ = owner; }
  IAudioConditionManager* Owner() const { return owner_; }
  // Called once, with the argument words of the condition text joined by
  // single blanks (empty when none).
  virtual void Bind(const oStringA& arguments) { (void)arguments; }
  virtual bool Evaluate() = 0;
  bool LastResult() const { return lastResult_; }

  size_t BindingCount() const { return bindingCount_; }
  const ConditionDataBinding& BindingAt(size_t i) const { return bindings_[i]; }

 protected:
  // Subscribes the next binding to the owner's data item of the name.
  void BindItem(const char* item);
  // The stale bit of binding i.
  static constexpr uint8_t BindingBit(size_t i) { return static_cast<uint8_t>(1u << i); }

  uint8_t stale_ = 0;
  bool lastResult_ = false;

 private:
  uint8_t bindingCount_ = 0;
  int32_t references_ = 0;
  IAudioConditionManager* owner_ = nullptr;
  // kMaxBindings of them, made at the first binding; the items hold their
  // addresses, so the block never moves.
  std::unique_ptr<ConditionDataBinding[]> bindings_;
};

// A condition a component holds: its answer (false for none), and the held
// reference replaced by one already counted for the holder (null lets go).
inline bool HeldConditionHolds(AudioCondition* condition) { return condition != nullptr && condition->Evaluate(); }
inline void ReplaceHeldCondition(AudioCondition*& held, AudioCondition* made) {
  if (held != nullptr) held->Release();
  held = made;
}

// The factions and flight transition states that conditions compare with.
enum AudioConditionFaction : int32_t {
  kFactionConcord = 0,
  kFactionLeague = 1,
  kFactionAnarchy = 2,
  kFactionDominion = 3,
  kFactionIndependent = 4,
  kFactionUndefined = 5,
};
enum AudioTransitionState : int32_t {
  kTransitionNormalFlight = 0,
  kTransitionSuperCruise = 1,
  kTransitionHyperSpace = 2,
  kTransitionUndefined = 3,
};

class IMusicEngine;

// The question side. Every answer is a plain read of the manager's state;
// a manager that holds no such state answers the neutral value.
class IAudioConditionManager {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditionManager";

  virtual bool IsReady() const = 0;
  // The condition of the text with one reference for the caller (never
  // null: unknown names answer a condition that never holds).
  virtual AudioCondition* GetCondition(const char* text) = 0;
  // Adds a binding to the subscribers of the data item registered under the
  // name, or removes it; names that are not registered do nothing.
  virtual void SubscribeDataItem(ConditionDataBinding* binding, const char* item) {
    (void)binding;
    (void)item;
  }
  virtual void UnsubscribeDataItem(ConditionDataBinding* binding, const char* item) {
    (void)binding;
    (void)item;
  }
  virtual RandomNumberService* GetRandomSource() const { return nullptr; }
  virtual IMusicEngine* GetMusicEngine() const { return nullptr; }

  // Menus 0 ident, 1 main, 2 victory, 3 failure, 4 player death.
  virtual bool IsAtAnyMenu() const { return false; }
  virtual bool IsAtMenu(int32_t kind) const {
    (void)kind;
    return false;
  }
  virtual bool IsAtGalaxyMap() const { return false; }
  virtual bool IsAtSystemMap() const { return false; }
  // The object the player has targeted; the empty handle while there is none.
  virtual GameObjectHandle GetCurrentTarget() const { return GameObjectHandle(); }
  // The object linked to the player's ship that carries its cockpit sound
  // (empty while there is none).
  virtual GameObjectHandle GetPlayerShipLinkedObject() const { return GameObjectHandle(); }
  // Of the player's ship: its cockpit feedback level (lane 0), its hull
  // damage (lane 0, 0 whole to 1 destroyed, the other lanes 0) and its
  // shields' strength (lane 0, the other lanes 1); the zero vector while
  // the ship or what it needs is missing.
  virtual oVector4 GetCockpitFeedbackValue() const { return oVector4::Zero(); }
  virtual oVector4 GetPlayerHullDamage() const { return oVector4::Zero(); }
  virtual oVector4 GetPlayerShieldStrength() const { return oVector4::Zero(); }
  // The state of the ship's tracked component: (its fraction, 0, 0, 0)
  // while the ship has that state and it is valid; the zero vector else.
  virtual oVector4 GetShipComponentValue() const { return oVector4::Zero(); }
  // The ship's drive vector, as its drive gives it (zero while missing).
  virtual oVector4 GetDriveVector() const { return oVector4::Zero(); }
  // Of the player's ship: every gear part is down, or every one is moving;
  // the docking computer is flying it.
  virtual bool IsLandingGearDeployed() const { return false; }
  virtual bool IsLandingGearDeploying() const { return false; }
  virtual bool IsUsingDockingComputer() const { return false; }
  // The pilot's hardpoint switch of the player's ship (false while the
  // ship is not live).
  virtual bool AreHardpointsDeployed() const { return false; }
  virtual bool PlayerHasTarget() const { return GetCurrentTarget().IsLive(); }
  // Whose shield: 0 the player's ship, 1 the current target. True when the
  // ship has no record, and for any other choice.
  virtual bool IsShieldOnline(int32_t who) const {
    (void)who;
    return true;
  }
  // Whether such an event is recorded no longer than the window (lane 0,
  // seconds) ago; for a window not above 0, whether any is recorded.
  virtual bool PlayerShotHitShipWithin(const oVector4& seconds) const {
    (void)seconds;
    return false;
  }
  virtual bool PlayerShipHitByShotWithin(const oVector4& seconds) const {
    (void)seconds;
    return false;
  }
  virtual bool PlayerKilledShipWithin(const oVector4& seconds) const {
    (void)seconds;
    return false;
  }
  virtual int32_t CurrentStationFaction() const { return kFactionUndefined; }
  virtual bool IsInterdictionHappening() const { return false; }
  // Seconds since the last interdiction; the largest float before the first.
  virtual float TimeSinceLastInterdiction() const { return 3.4028235e38f; }
  virtual int32_t CurrentSystemFaction() const { return kFactionUndefined; }
  virtual int32_t CurrentTransitionState() const { return kTransitionNormalFlight; }
  virtual int32_t PreviousTransitionState() const { return kTransitionNormalFlight; }
  virtual int32_t CurrentHeadlookTarget() const { return 0; }
  virtual bool IsPowerDistributorMalfunctioning() const { return false; }
  virtual oVector4 DistanceToRing() const { return oVector4::Splat(3.4028235e38f); }
  virtual float CanopyCrackStepsThreshold() const { return 0.0f; }
  virtual bool IsPlayerBeingScanned() const { return false; }
  virtual bool IsPlayerInDockingBay() const { return false; }
  virtual bool AreCapitalShipObjectivesActive() const { return false; }
  virtual int32_t CapitalShipObjectiveCount() const { return 0; }
  virtual int32_t CapitalShipObjectiveSecondCount() const { return 0; }
  virtual bool IsFuelScoopActive() const { return false; }
  // These two bring the derived in-station and atmosphere state up to date.
  virtual bool IsPlayerInAtmosphere() { return false; }
  virtual bool IsPlayerInStation() { return false; }
  virtual bool IsSoundInSpaceOn() const { return true; }
  virtual bool IsInNormalFlight() const { return CurrentTransitionState() == kTransitionNormalFlight; }
  virtual bool IsInSuperCruise() const { return CurrentTransitionState() == kTransitionSuperCruise; }
  virtual bool IsInHyperSpace() const { return CurrentTransitionState() == kTransitionHyperSpace; }
  virtual bool HasVisitedCurrentSystemBefore() const { return false; }
  virtual bool IsStationNearby() const { return false; }
  virtual bool IsOutpostNearby() const { return false; }
  virtual bool IsCapitalShipNearby() const { return false; }
  virtual bool IsExplorationDiscoveryPing() const { return false; }
  // The player's ship's sensor contacts: all of them, its ships and its
  // hostile ships (0 while the ship is not live or keeps none).
  virtual uint32_t RadarContactCount() const { return 0; }
  virtual uint32_t ShipRadarContactCount() const { return 0; }
  virtual uint32_t GetHostileCount() const { return 0; }

  // The player's ship (the local player's current one) and its target; each
  // answers its neutral value while what it needs is missing.
  virtual GameObjectHandle GetPlayerShip() const { return GameObjectHandle(); }
  // who 0: the player's ship, 1: the current target.
  virtual bool IsShipLive(int32_t who) const {
    (void)who;
    return false;
  }
  virtual bool PlayerHasTargetShip() const { return false; }
  virtual bool PlayerHasTargetStation() const { return false; }
  // The target's standing: above 80, above 25, at most -80, from -25 to 25,
  // below -25.
  virtual bool PlayerHasAlliedTarget() const { return false; }
  virtual bool PlayerHasFriendlyTarget() const { return false; }
  virtual bool PlayerHasHostileTarget() const { return false; }
  virtual bool PlayerHasNeutralTarget() const { return false; }
  virtual bool PlayerHasUnfriendlyTarget() const { return false; }
  // The ship faces its target at least this squarely (lane 0, 0 to 1).
  virtual bool TargetFocusAtLeast(const oVector4& value) const {
    (void)value;
    return false;
  }
  // From the player's ship record.
  virtual bool HasPlayerBreachedCockpit() const { return false; }
  virtual bool IsLifeSupportActive() const { return false; }
  virtual bool IsSilentRunningEngaged() const { return false; }
  // The player's ship is live and the "FlightAssistFinal" (rotational
  // correction: "DisableRotationCorrect") input action is not engaged.
  virtual bool FlightAssistState() const { return false; }
  virtual bool RotationalCorrectionState() const { return false; }
  // The player has been in the current flight state at least the seconds
  // of lane 0 (as the flight transition audio counts them).
  virtual bool CurrentLocationDurationAtLeast(const oVector4& seconds) const {
    (void)seconds;
    return false;
  }
  virtual oVector4 GetPlayerRelativeSpeed() const { return oVector4::Zero(); }
  virtual oVector4 GetPlayerAcceleration() const { return oVector4::Zero(); }
  // The control flag of the player's ship's control block: set while a
  // computer pilot flies the ship (false while it is not live).
  virtual bool GetPlayerControlFlag() const { return false; }
  // Where the player's ship is: its position (zero), its transform (the
  // axes with a zero last row).
  virtual oVector4 GetPlayerPosition() const { return oVector4::Zero(); }
  virtual void GetPlayerTransform(oVector4 rows[4]) const {
    rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    rows[3] = oVector4::Zero();
  }
  // The nearest other ship, beacon, force field and comms tower (lane 0 the
  // distance; the largest float in every lane when there is none).
  virtual GameObjectHandle GetNearestShip() const { return GameObjectHandle(); }
  virtual oVector4 NearestShipDistance() const { return oVector4::Splat(3.4028235e38f); }
  virtual oVector4 NearestNavBeaconDistance() const { return oVector4::Splat(3.4028235e38f); }
  virtual oVector4 NearestForceFieldDistance() const { return oVector4::Splat(3.4028235e38f); }
  virtual oVector4 NearestCommsTowerDistance() const { return oVector4::Splat(3.4028235e38f); }
  // The ships within the radius (lane 0) of the centre, as (count, 0, 0, 0).
  virtual oVector4 CountShipsWithin(const oVector4& centre, const oVector4& radius) const {
    (void)centre;
    (void)radius;
    return oVector4::Zero();
  }
  // Set by the station services of the docked player: counts the player as
  // in a station and in its docking bay while the ship tells nothing.
  virtual void SetStationFallback(bool on) { (void)on; }

 protected:
  ~IAudioConditionManager() = default;
};

inline void AudioCondition::BindItem(const char* item) {
  if (bindingCount_ >= kMaxBindings) return;
  if (bindings_ == nullptr) bindings_ = std::make_unique<ConditionDataBinding[]>(kMaxBindings);
  ConditionDataBinding& binding = bindings_[bindingCount_];
  binding.manager = owner_;
  binding.item = item;
  binding.bit = BindingBit(bindingCount_);
  binding.mark = &stale_;
  ++bindingCount_;
  if (owner_ != nullptr) owner_->SubscribeDataItem(&binding, item);
}

// Bindings leave their items last first.
inline AudioCondition::~AudioCondition() {
  for (size_t i = bindingCount_; i-- > 0;) {
    if (bindings_[i].manager != nullptr) bindings_[i].manager->UnsubscribeDataItem(&bindings_[i], bindings_[i].item);
  }
}

// The report side, through which game and audio components tell the
// conditions the game's state. Each report stores its value and marks the
// item changed, also when the value is the same, unless it says otherwise.
// The ship operations create the ship's record when it has none.
class IAudioConditionData {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditionData";

  // Kinds 0 to 4 as IAudioConditionManager::IsAtMenu; others do nothing.
  virtual void SetAtMenu(int32_t kind, bool on) = 0;
  virtual void SetAtGalaxyMap(bool on) = 0;
  virtual void SetAtSystemMap(bool on) = 0;
  // Resets the ship's record to the kind given and the defaults.
  virtual void SetShipKind(const GameObjectHandle& ship, int32_t kind) = 0;
  virtual void SetShipShieldDown(const GameObjectHandle& ship) = 0;
  virtual void SetShipShieldUp(const GameObjectHandle& ship) = 0;
  virtual void SetShipCockpitBreached(const GameObjectHandle& ship, bool on) = 0;
  virtual void SetShipLifeSupport(const GameObjectHandle& ship, bool on) = 0;
  virtual void SetShipRelativeSpeed(const GameObjectHandle& ship, const oVector4& speed) = 0;
  virtual void SetShipAcceleration(const GameObjectHandle& ship, const oVector4& acceleration) = 0;
  virtual void SetCurrentTarget(const GameObjectHandle& target) = 0;
  virtual void RecordPlayerShotShip(const GameObjectHandle& ship) = 0;
  virtual void RecordShipShotPlayer(const GameObjectHandle& ship) = 0;
  virtual void RecordPlayerKilledShip(const GameObjectHandle& ship) = 0;
  // "StationNearby" becomes whether the handle names a live object.
  virtual void SetNearbyStation(const GameObjectHandle& station) = 0;
  virtual void SetCurrentStationFaction(int32_t faction) = 0;
  virtual void SetAtmosphereRtpcValue(const oVector4& value) = 0;
  virtual void AddForceField(const GameObjectHandle& object, const oStringA& emitter) = 0;
  virtual void AddCommsTower(const GameObjectHandle& object, const oStringA& emitter) = 0;
  virtual void AddNavBeacon(const GameObjectHandle& beacon) = 0;
  // The current state becomes the previous one.
  virtual void SetTransitionState(int32_t state) = 0;
  virtual void SetSoundInSpace(bool on) = 0;
  virtual void SetInterdictionHappening(bool on) = 0;
  virtual void ResetTimeSinceInterdiction() = 0;
  virtual void SetCurrentSystemFaction(int32_t faction) = 0;
  virtual void SetCurrentSystem(uint64_t address) = 0;
  virtual void AddVisitedSystem(uint64_t address) = 0;
  virtual void SetCurrentHeadlookTarget(int32_t target) = 0;
  virtual void SetPowerDistributorMalfunctioning(bool on) = 0;
  virtual void SetOutpostNearby(bool on) = 0;
  virtual void SetExplorationDiscoveryPing(bool on) = 0;
  virtual void SetDistanceToRing(const oVector4& distance) = 0;
  virtual void SetCanopyCrackStepsThreshold(float threshold) = 0;
  // Only when the player's ship has a record; "ShipData" changes anyway.
  virtual void SetPlayerSilentRunning(bool on) = 0;
  // Marks the item changed only when the value differs.
  virtual void SetPlayerBeingScanned(bool on) = 0;
  virtual void AddCapitalShipObjectives(uint32_t count) = 0;
  // One objective fewer (never below 0); answers the count left.
  virtual uint32_t CapitalShipObjectiveDone() = 0;
  virtual void RemoveCapitalShipObjectives(uint32_t count) = 0;
  virtual void SetFuelScoopActive(bool on) = 0;
  // The removals mark their item changed also when nothing was there.
  virtual void RemoveShip(const GameObjectHandle& ship) = 0;
  virtual void RemoveNavBeacon(const GameObjectHandle& beacon) = 0;
  virtual void RemoveForceField(const GameObjectHandle& object) = 0;
  virtual void RemoveCommsTower(const GameObjectHandle& object) = 0;

 protected:
  ~IAudioConditionData() = default;
};
