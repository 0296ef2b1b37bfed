// MissionObjectComponent (class key 0x5D079355): a ship, capital ship or
// station that may take part in missions. At start it builds the name under
// which the mission server knows the object, registers with the mission
// registry above it and waits for the element specs of every mission that
// involves it; per mission it keeps one MissionProgressionRecord.
//
// Names: "station:<object id>"; "capitalship:<pilot>:<1 or 0: has a ship
// item>:<location number>" (4294967295 without a location); for a ship that
// is the local player's or carries the tag "mission", "ship:<pilot>:<ship
// item name>:<location id>" (0 without a location) followed by ":<tag>" for
// each of its tags in tag-list order, and "localplayer_" in front for the
// local player's ship. Any other object has no name, takes part in no
// mission and waits for nothing.
//
// Once a frame (frame-update hub) it counts down the wait for its first
// specs while the game is online and disconnects once the wait is over, and
// deletes the records of ended missions that are ready to go.
//
// Prototype data: MissionObjectData. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/mission_services.h"
#include "game/missions/mission_progression_record.h"
#include "src/core/app/subscriber_hub.h"

class IMainGameFlow;
class IShipControl;
class ISpaceShip;
class ITagList;
class ILocationContainer;

struct MissionObjectData {
  // 0 ship, 1 capital ship, 2 station.
  uint16_t objectKind = 0;
};

// What an object's server name is made of.
struct MissionObjectNameParts {
  uint16_t objectKind = 0;
  uint64_t objectId = 0;
  oStringA pilotName;
  bool hasShipItem = false;
  oStringA shipItemName;
  bool localPlayer = false;
  bool hasMissionTag = false;
  bool hasLocation = false;
  uint64_t locationId = 0;
  std::vector<oStringA> tags;
};

// The object's server name; empty for an object that takes part in no
// mission.
oStringA BuildMissionObjectName(const MissionObjectNameParts& parts);

class MissionObjectComponent final : public ComponentBase, public IMissionObject {
 public:
  static constexpr const char* kClassName = "MissionObjectComponent";
  static constexpr uint32_t kClassKey = 0x5D079355u;
  static constexpr uint32_t kPoolElements = 64;
  static constexpr uint16_t kShip = 0;
  static constexpr uint16_t kCapitalShip = 1;
  static constexpr uint16_t kStation = 2;
  // The time a named object waits online for its first specs.
  static constexpr float kSpecWaitSeconds = 30.0f;

  MissionObjectComponent(GameObject* owner, const void* data);
  // Destroys the records and leaves the registry.
  ~MissionObjectComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Start: the name, the registration, the frame pass.
  void OnAttached() override;
  // Going live: every record starts.
  void OnActivated() override;
  // Shutting down: every record shuts down.
  void OnDeactivated() override;
  // Not ready while a named object online has no specs yet, or while a
  // pending element is not ready to activate.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Ready once every record (held and ended) is ready to be deleted.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IMissionObject.
  oStringA GetName() const override { return name_; }
  bool IsActive() const override { return !shutDown_; }
  void SetMissionSpecs(std::vector<MissionSpecSet>& sets) override;
  void AddMission(uint64_t missionId, const std::vector<ListedItemRecord>& specs,
                  MissionListenerRegistration registration) override;
  void AddMissionElements(uint64_t missionId, const std::vector<ListedItemRecord>& specs) override;
  void ApplyMissionSpecs(uint64_t missionId, const std::vector<ListedItemRecord>& specs) override;
  void EndMission(uint64_t missionId) override;

  // The frame pass; stays subscribed (answers false).
  bool UpdateMissionObject(float dt);

  bool SpecsReceived() const { return specsReceived_; }
  float SpecWaitLeft() const { return specWaitLeft_; }
  size_t MissionCount() const { return missions_.size(); }
  size_t RetiredCount() const { return retired_.size(); }
  MissionProgressionRecord* FindRecord(uint64_t missionId) const;

  SubscriberSlot slot_;

 private:
  struct MissionEntry {
    std::unique_ptr<MissionProgressionRecord> record;
    MissionListenerRegistration registration;
  };

  MissionObjectNameParts GatherNameParts() const;
  IMissionRegistry* Registry() const;
  MissionEntry* FindEntry(uint64_t missionId);
  void ShutdownRecords();

  MissionObjectData data_;
  InterfaceRef<IMissionRegistry> registry_;
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ITagList> tags_;
  InterfaceRef<ILocationContainer> location_;
  IMainGameFlow* flow_ = nullptr;
  oStringA name_;
  bool specsReceived_ = false;
  // The registry this object registered with, while registered.
  IMissionRegistry* registeredWith_ = nullptr;
  std::vector<MissionEntry> missions_;
  std::vector<std::unique_ptr<MissionProgressionRecord>> retired_;
  bool shutDown_ = false;
  float specWaitLeft_ = kSpecWaitSeconds;
};
