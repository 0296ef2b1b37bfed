// ShipMiningComponent: a ship's chunk spawner. Each frame a mining beam
// touches a body the weapon impact code reports the hit; the spawner keeps
// one spawn site per body, counts it down by the weapon's mining rate and,
// when the countdown runs out, creates one "MiningChunk" at the last hit
// point, thrown along the hit direction and filled with the body's
// minerals. Each body yields a random number of chunks, between the
// description's limits, to this ship.
//
// Its description record: maximum and minimum chunks per body, minimum and
// maximum interval (units of mining progress). Hits count only on the
// ship's authority.
//
// Game thread. The weapon record is checked against the resource arena
// before it is read; a weapon without one mines at rate 0.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/objects/component_base.h"
#include "game/interfaces/mining.h"
#include "src/core/app/subscriber_hub.h"

struct ShipMiningDescription {
  int32_t maxChunks;
  int32_t minChunks;
  float minInterval;
  float maxInterval;
};
static_assert(sizeof(ShipMiningDescription) == 16);

struct SpawnSite {
  float countdown = 0.0f;
  float ejectionSpeed = 0.0f;
  oVector4 hitPosition = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 hitDirection = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  uint32_t spawned = 0;
  int32_t maximum = -1;
  MineralRecord minerals;
  ChunkKind kind = 0;
};

class ShipMiningComponent final : public ComponentBase, public IChunkSpawner {
 public:
  static constexpr const char* kClassName = "ShipMiningComponent";
  static constexpr uint32_t kClassKey = 0x3158486Eu;
  static constexpr uint32_t kWeaponRecordWord = 31;  // byte 124 of the fitting record

  ShipMiningComponent(GameObject* owner, const void* data);
  ~ShipMiningComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void ReportHit(const oVector4& position, const oVector4& direction, const IInterfaceLookup* body, float miningTime,
                 const ItemHandle& weapon, const GameObjectHandle* hardpoint) override;

  // The frame pass (always stays subscribed).
  bool Update(float dt);
  void SpawnChunk(SpawnSite& site);

  const std::unordered_map<const IInterfaceLookup*, SpawnSite>& Sites() const { return sites_; }

  SubscriberSlot slot_;

 private:
  ShipMiningDescription description_{};
  std::unordered_map<const IInterfaceLookup*, SpawnSite> sites_;
  bool subscribed_ = false;
};

// Fills a chunk from a body's minerals: per mineral a draw f in [0.5, 1];
// f x amount of at least 0.001 with a name adds the mineral.
void ApplyMineralsToChunk(const MineralRecord& record, IMiningChunk& chunk, IItemDatabase* items);
