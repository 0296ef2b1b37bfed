// GroupSpawner: makes the group a GroupSpawnRequest asks for. Its start
// copies the request and, on the machine with authority over its owner,
// tells the owner's ambient spawner that a group has started; the group
// objects come from the prototype "AIGroup_<kind>" (the minimum count plus
// 0 to the extra count of them), each placed in the owner's frame at a
// random offset within the extents (times the scale) of the owner's
// position. A group that could not be made is tried again once a second,
// at most the retry limit times; once every group is made the spawner
// counts it spawned and, after the respawn interval, makes the next.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/ambient_spawner_logic.h"

class ComponentBase;

class GroupSpawner final : public IAmbientGroupSpawner {
 public:
  static constexpr const char* kPrototypePrefix = "AIGroup_";
  // Seconds between two tries of a group that could not be made.
  static constexpr float kRetryInterval = 1.0f;

  GroupSpawner(ComponentBase* owner, GroupSpawnRequest request, const GameObjectHandle& creator, EncounterDraws& draws);

  void MarkStarted() override { started_ = true; }
  void Start() override;
  void Update(float dt) override;
  uint32_t SpawnedCount() const override { return spawned_; }

  const GroupSpawnRequest& Request() const { return request_; }
  int32_t Tries() const { return tries_; }

 private:
  // Makes what is still due; true once every group of this round is made.
  bool MakeGroups();

  ComponentBase* owner_;
  GroupSpawnRequest request_;
  GameObjectHandle creator_;
  EncounterDraws* draws_;
  oStringA prototype_;
  bool started_ = false;
  int32_t due_ = 0;
  int32_t tries_ = 0;
  float retryTimer_ = 0.0f;
  float respawnTimer_ = -1.0f;
  uint32_t spawned_ = 0;
};
