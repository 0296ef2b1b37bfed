// AudioConditionContext: the component that answers the audio code's
// questions about the game's state. It offers IAudioConditionManager (the
// question side: condition texts to shared condition objects) and
// IAudioConditionData (the report side).
//
// A condition text is a name and optional argument words separated by
// blanks (runs of blanks make no empty words). The name is matched without
// regard to letter case against the table of condition factories, filled
// when the object's components exist (OnAttached); the condition is bound
// once with its argument words joined by single blanks and cached under the
// caller's text (compared ignoring case), so later asks share it. Names the
// table does not hold all share one "AlwaysFalse", cached under their text
// and logged once each.
//
// The game's state lives in 43 named data items (condition_data.h) that the
// report side writes at any time. Phase 2 enters them in the data-item table
// and sets the ready flag ("Audio conditions: <names> names, <items> data
// items" at log level 2); from then on conditions may subscribe to them.
// Phase 4 clears the flag and empties the cache, the name table and the
// data-item table. Update runs once a frame while the owner is active: it
// derives the in-station, docking-bay and atmosphere items, advances the
// timers and the shot and kill records, drops the records of ships gone for
// longer than the retention and then notifies every item. Game thread, no
// locks.
//
// The context also binds the audio service and the atmospheric mix of its
// hierarchy and holds them for those who ask it; no question uses them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_condition.h"
#include "game/audio/condition_data.h"
#include "game/audio/flight_transition_audio.h"
#include "game/audio/music_engine_interface.h"
#include "game/interfaces/audio_service.h"
#include "src/core/app/subscriber_hub.h"

class AudioConditionContext final : public ComponentBase, public IAudioConditionData, public IAudioConditionManager {
 public:
  static constexpr const char* kClassName = "AudioConditionContext";
  static constexpr uint32_t kClassKey = 0xA8A098D9u;
  using Factory = AudioCondition* (*)();

  AudioConditionContext(GameObject* owner, const void* data);
  ~AudioConditionContext() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Fills the name table (again: every factory is replaced).
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  // The frame update list holds the context while its owner is active.
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsReady() const override { return ready_; }
  AudioCondition* GetCondition(const char* text) override;
  void SubscribeDataItem(ConditionDataBinding* binding, const char* item) override;
  void UnsubscribeDataItem(ConditionDataBinding* binding, const char* item) override;
  // The owner's random service, unless one is given directly.
  RandomNumberService* GetRandomSource() const override;
  void UseRandomSource(RandomNumberService* random) { randomOverride_ = random; }
  // The music engine of the owner's hierarchy, unless one is given directly.
  IMusicEngine* GetMusicEngine() const override;
  // The bound audio service and atmospheric mix (null while unbound).
  IAudioService* BoundAudioService() const { return audio_.Get(); }
  IAtmosphericMix* BoundAtmosphericMix() const { return atmosphericMix_.Get(); }
  void UseMusicEngine(IMusicEngine* music) { musicOverride_ = music; }

  bool IsAtAnyMenu() const override;
  bool IsAtMenu(int32_t kind) const override;
  bool IsAtGalaxyMap() const override { return atGalaxyMap_.value; }
  bool IsAtSystemMap() const override { return atSystemMap_.value; }
  GameObjectHandle GetCurrentTarget() const override { return currentTarget_.value; }
  bool IsShieldOnline(int32_t who) const override;
  uint32_t RadarContactCount() const override;
  uint32_t ShipRadarContactCount() const override;
  uint32_t GetHostileCount() const override;
  // The local player's current ship, from the player service of the
  // owner's hierarchy unless one is given directly.
  GameObjectHandle GetPlayerShip() const override;
  void UsePlayerService(IPlayerService* players) { playersOverride_ = players; }
  bool IsShipLive(int32_t who) const override;
  // The cockpit object of the player's live ship.
  GameObjectHandle GetPlayerShipLinkedObject() const override;
  // The ship's cockpit shake level; its damage status (hull 1 - health,
  // shields 1 - their mean damage); its gear set; its docking computer.
  oVector4 GetCockpitFeedbackValue() const override;
  oVector4 GetPlayerHullDamage() const override;
  oVector4 GetPlayerShieldStrength() const override;
  oVector4 GetShipComponentValue() const override;
  oVector4 GetDriveVector() const override;
  bool IsLandingGearDeployed() const override;
  bool IsLandingGearDeploying() const override;
  bool IsUsingDockingComputer() const override;
  bool AreHardpointsDeployed() const override;
  bool PlayerHasTargetShip() const override { return TargetIsStation(false); }
  bool PlayerHasTargetStation() const override { return TargetIsStation(true); }
  bool PlayerHasAlliedTarget() const override;
  bool PlayerHasFriendlyTarget() const override;
  bool PlayerHasHostileTarget() const override;
  bool PlayerHasNeutralTarget() const override;
  bool PlayerHasUnfriendlyTarget() const override;
  bool TargetFocusAtLeast(const oVector4& value) const override;
  bool HasPlayerBreachedCockpit() const override;
  bool IsLifeSupportActive() const override;
  bool IsSilentRunningEngaged() const override;
  bool FlightAssistState() const override { return ActionIdle(flightAssist_); }
  bool RotationalCorrectionState() const override { return ActionIdle(rotationCorrect_); }
  bool CurrentLocationDurationAtLeast(const oVector4& seconds) const override;
  // The flight transition audio of the owner's hierarchy, unless one is
  // given.
  void UseFlightTransition(const IFlightTransitionControl* flight) { flightOverride_ = flight; }
  // The input manager of the owner's hierarchy, unless one is given.
  void UseInputManager(IInputManager* input) { inputOverride_ = input; }
  oVector4 GetPlayerRelativeSpeed() const override;
  oVector4 GetPlayerAcceleration() const override;
  bool GetPlayerControlFlag() const override;
  oVector4 GetPlayerPosition() const override;
  void GetPlayerTransform(oVector4 rows[4]) const override;
  GameObjectHandle GetNearestShip() const override;
  oVector4 NearestShipDistance() const override;
  oVector4 NearestNavBeaconDistance() const override;
  oVector4 NearestForceFieldDistance() const override;
  oVector4 NearestCommsTowerDistance() const override;
  oVector4 CountShipsWithin(const oVector4& centre, const oVector4& radius) const override;
  const ConditionTargetContact& TargetContact() const { return targetSensorData_.value; }
  bool PlayerShotHitShipWithin(const oVector4& seconds) const override { return Within(playerShot_, seconds); }
  bool PlayerShipHitByShotWithin(const oVector4& seconds) const override { return Within(shotPlayer_, seconds); }
  bool PlayerKilledShipWithin(const oVector4& seconds) const override { return Within(playerKilled_, seconds); }
  int32_t CurrentStationFaction() const override { return stationFaction_.value; }
  bool IsInterdictionHappening() const override { return interdiction_.value; }
  float TimeSinceLastInterdiction() const override;
  int32_t CurrentSystemFaction() const override { return systemFaction_.value; }
  int32_t CurrentTransitionState() const override { return currentTransition_.value; }
  int32_t PreviousTransitionState() const override { return previousTransition_.value; }
  int32_t CurrentHeadlookTarget() const override { return headlookTarget_.value; }
  bool IsPowerDistributorMalfunctioning() const override { return powerMalfunction_.value; }
  oVector4 DistanceToRing() const override { return distanceToRing_.value; }
  float CanopyCrackStepsThreshold() const override { return canopyCrack_.value; }
  bool IsPlayerBeingScanned() const override { return beingScanned_.value; }
  bool IsPlayerInDockingBay() const override { return inDockingBay_.value; }
  bool AreCapitalShipObjectivesActive() const override { return objectiveControl_.value; }
  int32_t CapitalShipObjectiveCount() const override { return static_cast<int32_t>(objectiveCounts_.value.first); }
  int32_t CapitalShipObjectiveSecondCount() const override {
    return static_cast<int32_t>(objectiveCounts_.value.second);
  }
  bool IsFuelScoopActive() const override { return fuelScoop_.value; }
  bool IsPlayerInAtmosphere() override;
  bool IsPlayerInStation() override;
  bool IsSoundInSpaceOn() const override { return soundInSpace_.value; }
  bool HasVisitedCurrentSystemBefore() const override;
  bool IsStationNearby() const override { return stationNearby_.value; }
  bool IsOutpostNearby() const override { return outpostNearby_.value; }
  bool IsCapitalShipNearby() const override;
  bool IsExplorationDiscoveryPing() const override { return discoveryPing_.value; }
  void SetStationFallback(bool on) override { stationFallback_ = on; }

  void SetAtMenu(int32_t kind, bool on) override;
  void SetAtGalaxyMap(bool on) override { atGalaxyMap_.Set(on); }
  void SetAtSystemMap(bool on) override { atSystemMap_.Set(on); }
  void SetShipKind(const GameObjectHandle& ship, int32_t kind) override;
  void SetShipShieldDown(const GameObjectHandle& ship) override;
  void SetShipShieldUp(const GameObjectHandle& ship) override;
  void SetShipCockpitBreached(const GameObjectHandle& ship, bool on) override;
  void SetShipLifeSupport(const GameObjectHandle& ship, bool on) override;
  void SetShipRelativeSpeed(const GameObjectHandle& ship, const oVector4& speed) override;
  void SetShipAcceleration(const GameObjectHandle& ship, const oVector4& acceleration) override;
  void SetCurrentTarget(const GameObjectHandle& target) override;
  void RecordPlayerShotShip(const GameObjectHandle& ship) override { Record(&playerShot_, ship); }
  void RecordShipShotPlayer(const GameObjectHandle& ship) override { Record(&shotPlayer_, ship); }
  void RecordPlayerKilledShip(const GameObjectHandle& ship) override { Record(&playerKilled_, ship); }
  void SetNearbyStation(const GameObjectHandle& station) override { stationNearby_.Set(station.IsLive()); }
  void SetCurrentStationFaction(int32_t faction) override { stationFaction_.Set(faction); }
  void SetAtmosphereRtpcValue(const oVector4& value) override { atmosphereRtpc_.Set(value); }
  void AddForceField(const GameObjectHandle& object, const oStringA& emitter) override;
  void AddCommsTower(const GameObjectHandle& object, const oStringA& emitter) override;
  void AddNavBeacon(const GameObjectHandle& beacon) override;
  void SetTransitionState(int32_t state) override;
  void SetSoundInSpace(bool on) override { soundInSpace_.Set(on); }
  void SetInterdictionHappening(bool on) override;
  void ResetTimeSinceInterdiction() override { sinceInterdiction_.Set(0.0f); }
  void SetCurrentSystemFaction(int32_t faction) override { systemFaction_.Set(faction); }
  void SetCurrentSystem(uint64_t address) override { currentSystem_.Set(address); }
  void AddVisitedSystem(uint64_t address) override;
  void SetCurrentHeadlookTarget(int32_t target) override { headlookTarget_.Set(target); }
  void SetPowerDistributorMalfunctioning(bool on) override { powerMalfunction_.Set(on); }
  void SetOutpostNearby(bool on) override { outpostNearby_.Set(on); }
  void SetExplorationDiscoveryPing(bool on) override { discoveryPing_.Set(on); }
  void SetDistanceToRing(const oVector4& distance) override { distanceToRing_.Set(distance); }
  void SetCanopyCrackStepsThreshold(float threshold) override { canopyCrack_.Set(threshold); }
  void SetPlayerSilentRunning(bool on) override;
  void SetPlayerBeingScanned(bool on) override;
  void AddCapitalShipObjectives(uint32_t count) override;
  uint32_t CapitalShipObjectiveDone() override;
  void RemoveCapitalShipObjectives(uint32_t count) override;
  void SetFuelScoopActive(bool on) override { fuelScoop_.Set(on); }
  void RemoveShip(const GameObjectHandle& ship) override;
  void RemoveNavBeacon(const GameObjectHandle& beacon) override;
  void RemoveForceField(const GameObjectHandle& object) override { RemoveFirst(&forceFields_, object); }
  void RemoveCommsTower(const GameObjectHandle& object) override { RemoveFirst(&commsTowers_, object); }

  // The frame's work, in the order the items depend on each other.
  void Update(float dt);

  // Puts a factory in the name table under a name (matched ignoring case),
  // replacing the one there.
  void RegisterFactory(const char* name, Factory factory);

  size_t CachedCount() const { return cache_.size(); }
  size_t NameCount() const { return names_.size(); }
  // The registered item of the name (exact), or null.
  ConditionDataItem* FindDataItem(const char* name) const;
  const ConditionShipTable& Ships() const { return ships_.value; }
  const ConditionEncounters& PlayerShotShips() const { return playerShot_.value; }
  const ConditionEncounters& ShipsThatShotPlayer() const { return shotPlayer_.value; }
  const ConditionEncounters& PlayerKilledShips() const { return playerKilled_.value; }
  const std::vector<ConditionEmitterEntry>& ForceFields() const { return forceFields_.value; }
  const std::vector<ConditionEmitterEntry>& CommsTowers() const { return commsTowers_.value; }
  const std::set<GameObjectHandle>& NavBeacons() const { return navBeacons_.value; }

  // Records of the shot and kill items whose ship has been gone longer
  // than this are dropped.
  static constexpr float kShotRecordRetention = 60.0f;
  // The in-station state must hold this long before conditions see it.
  static constexpr float kStationSettleTime = 0.1f;

 private:
  static const UpdatePassInvoker& PassKey();
  bool FrameUpdate(float dt);
  void BindNames();
  void Clear();
  void ListDataItems();
  ConditionShipRecord& ShipRecord(const GameObjectHandle& ship);
  void UpdateDockingBay();
  static void Record(ConditionDataValue<ConditionEncounters>* item, const GameObjectHandle& ship);
  static bool Within(const ConditionDataValue<ConditionEncounters>& item, const oVector4& seconds);
  static void RemoveFirst(ConditionDataValue<std::vector<ConditionEmitterEntry>>* item, const GameObjectHandle& object);
  bool ActionIdle(const InputControlRef& action) const;
  // The player's ship's record (null when it has none).
  const ConditionShipRecord* PlayerRecord() const;
  // The target has a radar record and is (or is not) a station.
  bool TargetIsStation(bool station) const;
  // The nearest live ship other than the player's, and its distance.
  GameObjectHandle NearestShip(float* distance) const;
  oVector4 NearestEmitterDistance(const std::vector<ConditionEmitterEntry>& entries) const;

  std::map<std::string, Factory> names_;          // lower-cased name
  std::map<std::string, AudioCondition*> cache_;  // lower-cased text
  AudioCondition* unknown_ = nullptr;             // the shared "AlwaysFalse"
  bool ready_ = false;

  ConditionDataValue<bool> menus_[6];  // ident, main, victory, failure, death, transition
  ConditionDataValue<bool> atGalaxyMap_{false};
  ConditionDataValue<bool> atSystemMap_{false};
  ConditionDataValue<GameObjectHandle> currentTarget_;
  ConditionDataValue<ConditionShipTable> ships_;
  ConditionDataValue<std::set<GameObjectHandle>> navBeacons_;
  ConditionDataValue<std::vector<ConditionEmitterEntry>> forceFields_;
  ConditionDataValue<std::vector<ConditionEmitterEntry>> commsTowers_;
  ConditionDataValue<ConditionEncounters> playerShot_;
  ConditionDataValue<ConditionEncounters> shotPlayer_;
  ConditionDataValue<ConditionEncounters> playerKilled_;
  ConditionDataValue<ConditionTargetContact> targetSensorData_;
  ConditionDataValue<oVector4> atmosphereRtpc_{oVector4::Zero()};
  ConditionDataValue<bool> inAtmosphere_{false};
  ConditionDataValue<bool> stationNearby_{false};
  ConditionDataValue<int32_t> stationFaction_{kFactionUndefined};
  ConditionDataValue<bool> previouslyInStation_{false};
  ConditionDataValue<bool> currentlyInStation_{false};
  ConditionDataValue<oVector4> inStationTimer_{oVector4::Zero()};
  ConditionDataValue<bool> inDockingBay_{false};
  ConditionDataValue<bool> outpostNearby_{false};
  ConditionDataValue<bool> discoveryPing_{false};
  ConditionDataValue<int32_t> previousTransition_{kTransitionNormalFlight};
  ConditionDataValue<int32_t> currentTransition_{kTransitionNormalFlight};
  ConditionDataValue<bool> soundInSpace_{true};
  ConditionDataValue<bool> interdiction_{false};
  ConditionDataValue<float> sinceInterdiction_{0.0f};
  ConditionDataValue<int32_t> systemFaction_{kFactionUndefined};
  ConditionDataValue<uint64_t> currentSystem_{0};
  ConditionDataValue<std::set<uint64_t>> visitedSystems_;
  ConditionDataValue<int32_t> headlookTarget_{0};
  ConditionDataValue<bool> powerMalfunction_{false};
  ConditionDataValue<oVector4> distanceToRing_{oVector4::Splat(3.4028235e38f)};
  ConditionDataValue<float> canopyCrack_{0.0f};
  ConditionDataValue<bool> beingScanned_{false};
  ConditionDataValue<bool> objectiveControl_{false};
  ConditionDataValue<ConditionObjectiveCounts> objectiveCounts_;
  ConditionDataValue<bool> fuelScoop_{false};

  // Every item by name, in registration order, and the table of those
  // registered (all of them from phase 2 to phase 4).
  std::vector<std::pair<const char*, ConditionDataItem*>> items_;
  std::vector<std::pair<const char*, ConditionDataItem*>> dataItems_;
  bool interdictionRecorded_ = false;
  bool stationFallback_ = false;
  SubscriberSlot slot_;
  InterfaceRef<RandomNumberService> random_;
  RandomNumberService* randomOverride_ = nullptr;
  InterfaceRef<IMusicEngine> music_;
  IMusicEngine* musicOverride_ = nullptr;
  InterfaceRef<IPlayerService> players_;
  IPlayerService* playersOverride_ = nullptr;
  InterfaceRef<IFlightTransitionControl> flight_;
  const IFlightTransitionControl* flightOverride_ = nullptr;
  InterfaceRef<IInputManager> input_;
  IInputManager* inputOverride_ = nullptr;
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IAtmosphericMix> atmosphericMix_;
  // Taken at activation, let go at deactivation.
  InputControlRef rotationCorrect_;
  InputControlRef flightAssist_;
};

// The component registered beside the context, under its own key: it offers
// no interface and waits for nothing, so prototypes that list it load.
class AudioConditionCompanion final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioConditionDataComponent";
  static constexpr uint32_t kClassKey = 0x9E39AD80u;

  AudioConditionCompanion(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};
