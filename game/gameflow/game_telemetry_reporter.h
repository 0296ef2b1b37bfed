// GameTelemetryReporter: the root's component that turns game events into
// telemetry events of the owner's queue: "InputPresetChange" ("from=",
// "&to="), "InputRebinding" ("control=", "&from=", "&to=" with the inputs'
// display names, the low byte of each character), the input events under
// code 4068607930, and at a scenario's end "EndScenario" ("name=",
// "&result=" Quit/Failure/Success, "&gametime=", "&realtime=" from the
// server clock, never negative), "EndScenarioShipState" ("&shieldDamage=",
// "&armourDamage=", 1.0 each while the ship has no health interface), one
// "EndScenarioWeaponShotCount" per weapon the player fired and one
// "EndScenarioDamageDealtTotal" per module the player damaged, in the order
// of the items' keys. Only the local player's shots and damage count; an
// end without a beginning reports nothing. While a scenario runs the
// reporter's frame pass counts its game time (the frame hub's time steps,
// which stop while the game is paused) in whole seconds for "&gametime=";
// the count stops at the scenario's end.
//
// The session events: when the player has entered a location, the arrival
// (code 187789502: "system=", "&body=", how the player came (a jump,
// supercruise, or "&docked=true" while the player's ship sits landed on a
// pad), "&charactertime=" and "&cmdrId="); when the flow leaves the location, the session
// statistics (code 81677064: "locations=", "&kills=", "&deaths=",
// "&gametime=", "&realtime=", "&cmdrId="). Both only while the player's
// object is live; the arrival only for a system whose record is ready.
// Game thread: the location hubs run the two passes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_events.h"
#include "src/core/app/subscriber_hub.h"

class IPlayerCharacter;

class GameTelemetryReporter final : public ComponentBase,
                                    public IInputTelemetry,
                                    public IScenarioTelemetry,
                                    public ICombatTelemetry {
 public:
  static constexpr const char* kClassName = "GameTelemetryReporter";
  static constexpr const char* kInterfaceName = "GameTelemetryReporter";
  // Known to data as "GameTelemetry".
  static constexpr uint32_t kFactoryKey = 0xB487A07Au;
  static constexpr uint32_t kInputEvent = 4068607930u;
  static constexpr uint32_t kArrivalEvent = 187789502u;
  static constexpr uint32_t kSessionStatisticsEvent = 81677064u;

  GameTelemetryReporter(GameObject* owner, const void* data);
  ~GameTelemetryReporter() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Joins the location-entered and location-exit hubs; leaves them.
  void OnActivated() override;
  void OnDeactivated() override;

  // The event texts. The body is the address's top 9 bits; the arrival
  // names one way of coming (a jump before supercruise before docked);
  // times lose their fraction; the commander's id only with a commander.
  static oStringA ArrivalText(const oStringA& systemName, uint64_t address, bool jumpExit, bool fromSupercruise,
                              bool docked, float characterTime, bool hasCommander, uint64_t commanderId);
  static oStringA SessionStatisticsText(int32_t locations, uint32_t kills, uint32_t deaths, float gameTime,
                                        float realTime, bool hasCommander, uint64_t commanderId);
  // Posts the arrival at the address (its low 55 bits the system).
  void PostArrival(uint64_t address);
  void PostSessionStatistics();

  // The scenario's game time: adds the step; leaves the list once no
  // scenario runs.
  bool CountGameTime(float seconds);
  SubscriberSlot gameTimeSlot_;
  static const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::gameTimeSlot_, float,
                          &GameTelemetryReporter::CountGameTime>
      kGameTimePass;

  bool OnLocationEntered(const LocationEnteredEvent* event);
  bool OnLocationExit(const LocationExitEvent* event);
  SubscriberSlot enteredSlot_;
  SubscriberSlot exitSlot_;
  static const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::enteredSlot_, const LocationEnteredEvent*,
                          &GameTelemetryReporter::OnLocationEntered>
      kEnteredPass;
  static const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::exitSlot_, const LocationExitEvent*,
                          &GameTelemetryReporter::OnLocationExit>
      kExitPass;

  void ReportInputPresetChange(const oStringA& from, const oStringA& to) override;
  void ReportInputRebinding(const oStringA& control, uint32_t oldCode, uint32_t newCode) override;
  void ReportInputEvent(const oStringA& parameters) override;
  void BeginScenario(const oStringA& name) override;
  void EndScenario(int32_t result) override;
  void CountShot(const GameObjectHandle& shooter, const ItemHandle& weapon) override;
  void AddDamage(float amount, const std::vector<GameObjectHandle>& shooters, const ItemHandle& module) override;

 private:
  void Post(const char* event, const oStringA& data);
  void PostCode(uint32_t code, const oStringA& data);
  // The player's character while its object is live; null otherwise.
  IPlayerCharacter* LivePlayer(GameObjectHandle* object) const;
  uint64_t Now();
  static bool IsPlayer(const GameObjectHandle& object);

  oStringA scenario_;
  bool counting_ = false;
  double gameSeconds_ = 0.0;
  int32_t gameTime_ = 0;
  uint64_t start_ = 0;
  // By the item's key: the item and its count or total.
  std::map<uint32_t, std::pair<ItemHandle, uint32_t>> shots_;
  std::map<uint32_t, std::pair<ItemHandle, float>> damage_;
};
