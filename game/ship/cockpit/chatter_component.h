// ChatterComponent: a computer-piloted ship's radio chatter (IChatter).
// Asked to speak in a category of its pilot's chatter table, it checks the
// table's gap between any two lines (a category may ignore it), the
// category's use limit (0: none) and its own least interval, rolls the
// category's probability and then sends one of its lines as the token
// "$<key>;" of kind 5 through the ship's text chat: to a live target, or
// to the chat participants without one (a target no longer live uses the
// line up but sends nothing). A queued request is tried every frame
// (GamePhaseHubA) until it is said or replaced.
//
// Tables come from the resource directory ("ChatterTable" resources): a
// table is {count, records, global gap} (a table whose records follow its
// first two words has no gap), a category record (28 bytes) is
// {name, probability, maximum uses, lines, line count, least interval,
// ignore-gap flag}. The lines are checked before use (inside the arena,
// each text ending within 256 bytes); a category whose lines fail the
// check, or that has none, never speaks.
//
// Ships without a unit controller or pilot never speak. No settings.
// Class key 0xB8AB9BE1, pool block 20. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IAIPilot;

struct ChatterCategoryRecord {
  Ptr32<const char> name;
  float probability;
  uint32_t maximumUses;
  Ptr32<const Ptr32<const char>> lines;
  uint32_t lineCount;
  float minimumInterval;
  uint8_t ignoreGap;
  uint8_t padding[3];
};
static_assert(sizeof(ChatterCategoryRecord) == 28);

struct ChatterTableHeader {
  uint32_t count;
  Ptr32<const ChatterCategoryRecord> records;
  float globalGap;
};
static_assert(sizeof(ChatterTableHeader) == 12);

class ChatterComponent final : public ComponentBase, public IChatter {
 public:
  static constexpr const char* kClassName = "ChatterComponent";
  static constexpr uint32_t kClassKey = 0xB8AB9BE1u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kMaxLineKey = 256;

  ChatterComponent(GameObject* owner, const void* data);
  ~ChatterComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IChatter.
  void SetChatterName(const oStringA& name) override { chatterName_ = name; }
  bool Say(const char* category, const GameObjectHandle& target) override;
  void QueueSay(const char* category, const GameObjectHandle& target) override;

  // The chatter pass (answers false: it stays).
  bool Update(float dt);
  // Sizes the counters and timers for the pilot's table; false without a
  // pilot.
  bool Prepare();

  // The key of line `index` of a category whose line list and text lie
  // inside the resource arena (the text ending within kMaxLineKey bytes);
  // null otherwise. A category speaks only when every line passes.
  static const char* LineKey(const ChatterCategoryRecord& category, uint32_t index);
  static bool LinesUsable(const ChatterCategoryRecord& category);
  // The table's gap between any two lines (0 for a table without the word).
  static float GlobalGap(const ChatterTableHeader& table);

  const oStringA& ChatterName() const { return chatterName_; }
  const oStringA& QueuedCategory() const { return queuedCategory_; }
  uint32_t UseCount(uint32_t category) const { return category < uses_.size() ? uses_[category] : 0; }

 private:
  const ChatterTableHeader* Table() const;
  // The pilot of the owner's unit controller, if any.
  const IAIPilot* Pilot() const;

  UpdateSlot slot_;
  oStringA tableName_;
  oStringA chatterName_;
  std::vector<uint32_t> uses_;
  std::vector<float> timers_;
  float globalTimer_ = 0.0f;
  bool prepared_ = false;
  oStringA queuedCategory_;
  GameObjectHandle queuedTarget_;

  static const UpdatePass<ChatterComponent, &ChatterComponent::slot_, float, &ChatterComponent::Update> kPass;
};
