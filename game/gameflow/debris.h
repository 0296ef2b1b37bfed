// Debris of a location: the activity that scatters a dying ship's chunks
// (SpawnDebris, factory key 0x9294CD47, pool 20) and the standing field of
// wreckage (DebrisGraveyard, class key 0x9EC9009A, pool 1, configured
// through its item data's set-up record under key 0xA81DCE63). Both hand
// one DebrisChunkSpawn per chunk to the IDebrisSpawner of their object's
// ancestors.
//
// Every random figure comes from one MINSTD generator: a ship's seeded by
// its "ShipDeathSeed" parameter (0 counts as 1), a graveyard's by 42, so
// every peer that sees the same death or the same graveyard makes the same
// chunks. Draws, each after one step of the generator, u = G / 2^31:
//   distance      MinStd::NextInRange(smaller bound, larger bound)
//   spin speed    larger + (smaller - larger) u   (bounds: the data's and 1)
//   Euler angle   -1 + 2u, three per rotation (x, y, z of FromEuler)
//   graveyard     MinStd::NextInRange(-radius, radius) for z, y, x
// An equal pair of distance bounds or a spin bound of 1 takes no draw.
//
// Bad input: the activity's entry list and each entry's parts, and the
// graveyard's texts and lists, are arena slots. The activity's lists must
// lie whole inside its data (Activity::DataTable) and its texts end there;
// the graveyard's lists inside the arena. A list that does not is refused
// (the activity is never ready to start and says why; the graveyard
// configures nothing and logs it), and an activity without entries is
// refused likewise. A non-finite offset gives
// the outward direction (0, 0, 1).
//
// Game thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"

class GenericParamTable;
class IKinematicRig;
class ILocation;
class IShipControl;
class ISupercruise;

// One entry of a ship's debris list, as its data holds it.
struct SpawnDebrisEntry {
  uint32_t kindName;  // text slot
  uint32_t count;
  uint32_t randomDirection;
  float offset[3];
  uint32_t parts;  // slot of partCount 32-bit values
  uint32_t partCount;
};
static_assert(sizeof(SpawnDebrisEntry) == 32);

// What a ship's death scatters, read from the activity's data.
struct DebrisScatter {
  float distanceA = 0.0f;
  float distanceB = 0.0f;
  float outwardSpeed = 0.0f;
  float spinSpeedBound = 1.0f;
  bool inheritVelocity = false;
  const char* chunkName = nullptr;
  const SpawnDebrisEntry* entries = nullptr;
  uint32_t entryCount = 0;
  // The activity whose data the entries' part lists and kind names lie in
  // (nothing of them is read without it).
  const Activity* source = nullptr;
};

// The motion the chunks start from.
struct DebrisOrigin {
  oMatrix44 frame = oMatrix44::Identity();
  oVector4 velocity;
  oVector4 angularVelocity;
  ItemHandle item;
  // The chunks of the local player's own ship do not take its motion.
  bool localPlayer = false;
};

// Hands every chunk of the scatter to the spawner, drawing from the
// generator seeded with seed (0 counts as 1). Entries must have been
// checked (CheckDebrisEntries).
void ScatterDebris(const DebrisScatter& scatter, const DebrisOrigin& origin, uint32_t seed, IDebrisSpawner& spawner);
// False, with the reason, when the entry list or a parts list leaves the
// arena, or there are no entries.
bool CheckDebrisEntries(const DebrisScatter& scatter, oStringA* reason);

class SpawnDebris final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0x9294CD47u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr const char* kSeedParameter = "ShipDeathSeed";

  SpawnDebris(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "SpawnDebris"; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

  // The data's fields (field n is parameter n - 1).
  const char* RigNode() const;
  const char* ItemName() const;
  DebrisScatter Scatter() const;

 private:
  uint32_t Seed() const;

  IItemDatabase* items_ = nullptr;
  IDebrisSpawner* spawner_ = nullptr;
  ILocation* location_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  ISupercruise* supercruise_ = nullptr;
  IShipControl* control_ = nullptr;
};

class DebrisGraveyard final : public ComponentBase, public IDebrisGraveyard {
 public:
  static constexpr const char* kClassName = "DebrisGraveyard";
  static constexpr uint32_t kClassKey = 0x9EC9009Au;
  static constexpr uint32_t kSetupKey = 0xA81DCE63u;
  static constexpr uint32_t kSeed = 42;
  static constexpr const char* kSoundName = "debris_graveyard";

  DebrisGraveyard(GameObject* owner, const void* data);
  ~DebrisGraveyard() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;

  // IDebrisGraveyard.
  void Configure(const DebrisGraveyardDesc* desc) override;

  const ItemHandle& Item() const { return item_; }
  float Radius() const { return radius_; }
  const std::vector<std::pair<oSymbol, uint32_t>>& Kinds() const { return kinds_; }

 private:
  IItemDatabase* items_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemData_;
  oSymbol mainKind_;
  std::vector<DebrisChunkPart> mainParts_;
  float radius_ = 0.0f;
  std::vector<std::pair<oSymbol, uint32_t>> kinds_;
  std::vector<DebrisChunkPart> scatterParts_;
};

// The set-up handler of key 0xA81DCE63: the graveyard of the object takes
// the descriptor after the record's first word (a short record or an
// object without a graveyard is refused).
bool ApplyDebrisGraveyardSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes);

// The ship customisation's start-up: the debris factories and the three
// item-data set-up handlers of ships (the drive flag, the graveyard, the
// ship float), registered for as long as it lives.
class DebrisTypes {
 public:
  DebrisTypes();
  bool IsRegistered() const {
    return graveyardSetup_.IsRegistered() && driveFlagSetup_.IsRegistered() && shipFloatSetup_.IsRegistered();
  }

 private:
  ActivityType<SpawnDebris> spawnDebris_;
  ComponentType<DebrisGraveyard> graveyard_;
  RecordSetupHandler graveyardHandler_{&ApplyDebrisGraveyardSetup};
  RecordSetupHandler driveFlagHandler_;
  RecordSetupHandler shipFloatHandler_;
  SetupHandlerRegistration graveyardSetup_;
  SetupHandlerRegistration driveFlagSetup_;
  SetupHandlerRegistration shipFloatSetup_;
};
