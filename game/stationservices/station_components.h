// The station's service components.
//
// The recipe lists (FactoryRecipeList 0x0FD74F23, RefineryRecipeList
// 0x324DD58F, ScrapyardRecipeList 0x61F71574) hold the items the station's
// factory, refinery and scrapyard work on: on activation every item of the
// owner's item database whose definition member (6 factory, 8 refinery, 7
// scrapyard) names a recipe record whose first word (its category mask)
// shares a bit with the component's mask (the third word of its data
// record); on deactivation the list is emptied, so every activation starts
// afresh.
//
// StationServiceFlags (0xB531933D) publishes in its second readiness phase
// which services the docked station offers, as the owner's Boolean
// parameters "HasAutodock" ... "HasTuning" (service indexes 0-9): the
// station is the first object up the owner's parent chain that is not a
// ship (no IShipControl), its ObjectId 0 when there is none; the answers
// are the location's (IStationServiceDirectory), which must be ready; a
// location without one offers no services (every flag false). The flags
// are written once a readiness pass.
//
// Pools of 20. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/recipe_lists.h"

class ModuleTypes;

template <class Interface, uint32_t kMember>
class RecipeListComponent : public ComponentBase, public Interface {
 public:
  // The data record's word of the category mask.
  static constexpr uint32_t kMaskWord = 2;

  RecipeListComponent(GameObject* owner, const void* data)
      : ComponentBase(owner, data), items_(LookupInterface<IItemDatabase>()) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<Interface>(registry, this, clearing);
  }
  void OnActivated() override;
  void OnDeactivated() override { list_.clear(); }

  uint32_t GetCount() const override { return static_cast<uint32_t>(list_.size()); }
  ItemHandle GetItem(uint32_t index) const override { return index < list_.size() ? list_[index] : ItemHandle(); }
  uint32_t CategoryMask() const;

 private:
  const IItemDatabase* items_;
  std::vector<ItemHandle> list_;
};

class FactoryRecipeList final : public RecipeListComponent<IFactoryRecipeList, 6> {
 public:
  static constexpr const char* kClassName = "FactoryRecipeList";
  static constexpr uint32_t kClassKey = 0x0FD74F23u;
  using RecipeListComponent::RecipeListComponent;
};

class RefineryRecipeList final : public RecipeListComponent<IRefineryRecipeList, 8> {
 public:
  static constexpr const char* kClassName = "RefineryRecipeList";
  static constexpr uint32_t kClassKey = 0x324DD58Fu;
  using RecipeListComponent::RecipeListComponent;
};

class ScrapyardRecipeList final : public RecipeListComponent<IScrapyardRecipeList, 7> {
 public:
  static constexpr const char* kClassName = "ScrapyardRecipeList";
  static constexpr uint32_t kClassKey = 0x61F71574u;
  using RecipeListComponent::RecipeListComponent;
};

class StationServiceFlags final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StationServiceFlags";
  static constexpr uint32_t kClassKey = 0xB531933Du;
  static constexpr uint32_t kServiceCount = 10;
  static const char* const kFlagNames[kServiceCount];

  using ComponentBase::ComponentBase;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // The ObjectId of the station the owner is docked at (0: none).
  uint64_t FindStationId() const;
};

// The four components' types, owned by the module's types.
void MakeStationComponentTypes(ModuleTypes& types);
