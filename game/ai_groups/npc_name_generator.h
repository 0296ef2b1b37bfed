// NPCNameGeneratorData: the component that names computer-controlled pilots
// (INpcNameGenerator) from the item "NPCNameGeneratorData": the record of
// its definition word 22 is the name generator data (NpcNameData), checked
// once against the block it was loaded in when the component
// activates (a record that fails is logged "NPCNameGeneratorData: <reason>"
// and no name is made). Draws come from the object's random service (the component's own
// generator when the object has none).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "game/ai_groups/npc_name_data.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/npc_name_generator.h"

class NpcNameGenerator final : public ComponentBase, public INpcNameGenerator {
 public:
  static constexpr const char* kClassName = "NPCNameGeneratorData";
  static constexpr uint32_t kClassKey = 0x51BAF181u;
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kItemName = "NPCNameGeneratorData";
  static constexpr uint32_t kDataWord = 22;

  NpcNameGenerator(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  // Empty when the key has no pattern group or there is no data.
  oStringA GenerateName(const char* key) override;
  // The data names are made from (checked), or null.
  const NpcNameData* Data() const { return data_; }
  // Binds checked data directly (the item's record, or a test's).
  void UseData(const NpcNameData* data, ResourceBlock block);
  // Binds the item's record (as activation does with the database's item).
  void UseItem(const ItemHandle& item);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;

 private:
  ItemHandle item_;
  const NpcNameData* data_ = nullptr;
  RandomService* random_ = nullptr;
  RandomService own_;
};
