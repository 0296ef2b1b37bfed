// AmbientSpawnerLogic: the ambient spawner's decisions, over the world it
// sees through AmbientSpawnerView. On the machine with authority over a
// ship flown by its player it fills group slots around the ship:
//
//   activation: in supercruise the slot count of the population and the
//       encounter list; in normal space (unless the system is remote and
//       has under 100 people) 0 to 3 slots, the ambient list later, and
//       perhaps an interdiction timer of 30 to 60 s for a pilot whose
//       flag holds in a system below the security limit;
//   every frame: a spawn attempt every 5 to 10 s (30 s while no ambient
//       list can be built) while the location has fewer NPC ships than
//       slots; the interdiction spawn once its timer runs out, unless a
//       group has started or the location has a station; the group
//       spawners' updates, and the last one that has produced its group
//       leaves (one a frame).
//
// A service the spawner needs that is missing stops the activation with a
// log line. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/ai_groups/ambient_encounters.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

// What a group spawner is asked to make (the texts are copied when it
// starts).
struct GroupSpawnRequest {
  oStringA groupName;
  int32_t minimumCount = 1;
  int32_t extraCount = 0;
  int32_t retryLimit = 1;
  int32_t reserved = 0;
  float offsetExtents[3] = {0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  float respawnInterval = 0.0f;
  uint8_t firstFlag = 0;
  oStringA groupKind;
  uint8_t secondFlag = 1;
  int32_t trailing[4] = {0, 0, 0, 0};
};

// One group spawner the ambient spawner owns.
class IAmbientGroupSpawner {
 public:
  virtual ~IAmbientGroupSpawner() = default;
  virtual void MarkStarted() = 0;
  virtual void Start() = 0;
  virtual void Update(float dt) = 0;
  // Non-zero once the group has been produced.
  virtual uint32_t SpawnedCount() const = 0;
};

class AmbientSpawnerView {
 public:
  // The name of a service the spawner needs that is missing; null when all
  // are there.
  virtual const char* MissingService() const = 0;
  virtual bool HasLocalAuthority() const = 0;
  // The ship-control block's owned flag (a ship the computer flies).
  virtual bool IsShipOwned() const = 0;
  virtual bool InSupercruise() const = 0;
  // The system's figures (remote is worked out by the logic).
  virtual EncounterSystem System() const = 0;
  virtual float SmallestDistance() const = 0;
  // Takes the asteroid field of the ship's frame (none without a live
  // frame object that has one).
  virtual void BindAsteroidField() = 0;
  virtual bool HasAsteroidField() const = 0;
  // Any asteroid of the field within radius metres of the ship.
  virtual bool AsteroidWithin(float radius) const = 0;
  virtual bool GameFlowStoredFlag() const = 0;
  // The pilot names a live object whose player-character flag holds.
  virtual bool PilotFlag() const = 0;
  virtual uint32_t NpcShipCount() const = 0;
  // The group kinds of the NPC ships going live or later with an AI pilot,
  // in list order.
  virtual void NpcGroupKinds(oArray<oStringA>& out) const = 0;
  virtual bool HasStation() const = 0;
  virtual void Subscribe() = 0;
  virtual void Unsubscribe() = 0;
  virtual std::unique_ptr<IAmbientGroupSpawner> CreateGroupSpawner(GroupSpawnRequest request) = 0;

 protected:
  ~AmbientSpawnerView() = default;
};

class AmbientSpawnerLogic {
 public:
  static constexpr float kFirstSpawnDelay = 5.0f;
  static constexpr float kNoListDelay = 30.0f;
  static constexpr float kAsteroidRadius = 8000.0f;
  static constexpr float kRespawnInterval = 100000000.0f;

  AmbientSpawnerLogic(const AmbientSpawnerData& data, EncounterDraws& draws) : data_(data), draws_(&draws) {}
  // Destroys the group spawners still held.
  ~AmbientSpawnerLogic();
  AmbientSpawnerLogic(const AmbientSpawnerLogic&) = delete;
  AmbientSpawnerLogic& operator=(const AmbientSpawnerLogic&) = delete;

  void Activate(AmbientSpawnerView& view);
  // Never ends: the spawner stays in its list until deactivation.
  bool Update(AmbientSpawnerView& view, float dt);
  void Deactivate(AmbientSpawnerView& view);
  void NotifyGroupStarted() { groupStarted_ = true; }

  // The request of an ambient spawn of a kind, and of an interdiction.
  static GroupSpawnRequest AmbientRequest(const oStringA& name, const oStringA& kind);
  static GroupSpawnRequest InterdictionRequest(const oStringA& name, const oStringA& kind);

  uint32_t SlotCount() const { return slotCount_; }
  float InterdictionTimer() const { return interdictionTimer_; }
  float SpawnTimer() const { return spawnTimer_; }
  bool GroupStarted() const { return groupStarted_; }
  const oArray<oStringA>& SpawnList() const { return spawnList_; }
  uint32_t SpawnerCount() const { return static_cast<uint32_t>(spawners_.Count()); }

 private:
  void BuildAmbientList(AmbientSpawnerView& view);
  void Launch(AmbientSpawnerView& view, GroupSpawnRequest request);

  AmbientSpawnerData data_;
  EncounterDraws* draws_;
  uint32_t slotCount_ = 0;
  float interdictionTimer_ = -1.0f;
  float spawnTimer_ = kFirstSpawnDelay;
  bool groupStarted_ = false;
  oArray<IAmbientGroupSpawner*> spawners_;
  oArray<oStringA> spawnList_;
};
