// ShipDamageModelsComponent: shows a ship's hull damage on its model. Each
// damage-model entry of the ship's definition (an array of 32-byte records
// behind word 191 of the ship record) names a model node, a resource and a
// damage share. Once the hull has lost more than the share of its health a
// "ShipDamageModel" object is spawned under the ship, given the ship's item
// and the resource, and placed at the node; it stays for the life of the
// component and is only shown while the damage exceeds the share, with up
// to two particle effects at the node (or at the entry's second node). So a
// repair hides the damage again and releases its effects.
//
// Passes: the spawn pass on GamePhaseHubA (key 0) and the follow pass on
// the physics step hub (key from settings byte 8), which switches effects
// and moves everything with the ship's rig. Both run on the game side of
// the frame; the step hub's pass runs inside the physics step.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

struct PhysicsStepArgument;

class ShipDamageModelsComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ShipDamageModelsComponent";
  static constexpr uint32_t kClassKey = 0xC54194EFu;
  static constexpr uint32_t kPoolElements = 20;
  // The prototype of the damage model objects.
  static constexpr const char* kModelPrototype = "ShipDamageModel";
  // The ship record's word that points at {entries, entry count}.
  static constexpr uint32_t kShipRecord = 11;
  static constexpr uint32_t kEntryListWord = 191;
  // More entries than this are taken for a broken record.
  static constexpr uint32_t kMostEntries = 4096;

  // One damage-model entry as the ship definition holds it.
  struct Entry {
    uint32_t node = 0;
    uint32_t resourceName = 0;  // arena offset of the resource's name
    float share = 0.0f;
    uint32_t effectB = 0;
    uint32_t valueB = 0;
    uint32_t effectA = 0;
    uint32_t valueA = 0;
    uint32_t effectNode = 0;  // 0: the damage model's own node
  };
  static_assert(sizeof(Entry) == 32, "the definition's entry is 32 bytes");

  struct EntryState {
    bool active = false;
    GameObjectHandle model;
    SceneParticleEffectRef effectA;
    SceneParticleEffectRef effectB;
  };

  ShipDamageModelsComponent(GameObject* owner, const void* data);
  ~ShipDamageModelsComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  // Waits for the ship's location.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // The spawn pass.
  bool Spawn(float dt);
  // The follow pass (the stepped time is not used).
  bool Follow(const PhysicsStepArgument& step);

  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<EntryState>& States() const { return states_; }
  // The follow pass's order key (settings byte 8).
  int32_t FollowKey() const { return followKey_; }

  UpdateSlot spawnSlot_;
  SubscriberSlot followSlot_;

 private:
  // Copies the ship definition's entries (none when the record is missing
  // or does not fit the arena).
  void ReadEntries();
  float Damage() const;
  // The local transform of a node of the ship's rig; false when the rig
  // has no such node.
  bool NodeTransform(uint32_t node, oMatrix44* out) const;
  void SpawnModel(uint32_t index);

  std::vector<Entry> entries_;
  std::vector<EntryState> states_;
  SubscriberHub* followHub_ = nullptr;
  int32_t followKey_ = 0;
  bool subscribed_ = false;
  bool entriesRead_ = false;
  bool spawnFailureReported_ = false;
};
