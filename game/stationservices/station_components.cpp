/*
 * Filters items into the station's recipe lists and publishes its service flags. The recipe
 * components differ only in their interface and the definition member they test, so one template
 * body fills them on activation. The flags are written separately, in a readiness pass: the
 * owner's parent chain yields the station, the directory answers for it, and the parameter table
 * receives the results.
 */
#include "game/stationservices/station_components.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/module_types.h"
#include "galaxy/systems/ship_control.h"

template <class Interface, uint32_t kMember>
uint32_t RecipeListComponent<Interface, kMember>::CategoryMask() const {
  const auto* words = static_cast<const uint32_t*>(Data());
  // Without a data record the mask is 0, which matches no recipe, so the list stays empty.
  return words != nullptr ? words[kMaskWord] : 0;
}

template <class Interface, uint32_t kMember>
void RecipeListComponent<Interface, kMember>::OnActivated() {
  if (items_ == nullptr) return;
  const uint32_t mask = CategoryMask();
  for (ItemEntry* entry : items_->Entries()) {
    ItemHandle item = ItemHandle::FromEntry(entry);
    // The recipe's category mask, read only inside the item's loaded record.
    uint32_t categories = 0;
    // A mask of 6 keeps an item with categories 4 (4 & 6 = 4) and drops one with 1 (1 & 6 = 0); an
    // unreadable word drops the item too.
    if (!item.ReadDefinitionWord(kMember, 0, &categories) || (categories & mask) == 0) continue;
    list_.push_back(std::move(item));
  }
}

template class RecipeListComponent<IFactoryRecipeList, 6>;
template class RecipeListComponent<IRefineryRecipeList, 8>;
template class RecipeListComponent<IScrapyardRecipeList, 7>;

// The position is the service index given to HasService: "HasMarket" asks for service 2, so names
// and indexes must move together.
const char* const StationServiceFlags::kFlagNames[kServiceCount] = {
    "HasAutodock", "HasBlackMarket", "HasMarket", "HasMissions", "HasOutfitting",
    "HasRearm",    "HasRefuel",      "HasRepair", "HasShipyard", "HasTuning"};

uint64_t StationServiceFlags::FindStationId() const {
  // The walk starts at the owner itself, so an owner that is no ship is its own station.
  for (const GameObject* object = GetOwner(); object != nullptr; object = object->Parent()) {
    if (object->LookupInterface(InterfaceIdFor<IShipControl>()) == nullptr) return object->Handle().GetId();
  }
  return 0;
}

bool StationServiceFlags::ReadinessPhase2(ReadinessReporter& reporter) {
  // A location that keeps no station services offers none: every flag
  // reads absent rather than waiting for answers that never come.
  const auto* directory = LookupInterface<IStationServiceDirectory>();
  if (directory != nullptr && !directory->IsReady()) {
    reporter.AppendFormat("StationServiceFlags waits for the location's station services");
    return false;
  }
  auto* params = LookupInterface<GenericParamTable>();
  if (params == nullptr) return true;
  const uint64_t station = FindStationId();
  for (uint32_t i = 0; i < kServiceCount; ++i) {
    if (bool* flag = params->GetOrInsertBool(kFlagNames[i])) {
      *flag = directory != nullptr && directory->HasService(station, i);
    }
  }
  return true;
}

void MakeStationComponentTypes(ModuleTypes& types) {
  types.MakeComponentType<FactoryRecipeList>(20, FactoryRecipeList::kClassKey);
  types.MakeComponentType<RefineryRecipeList>(20, RefineryRecipeList::kClassKey);
  types.MakeComponentType<ScrapyardRecipeList>(20, ScrapyardRecipeList::kClassKey);
  types.MakeComponentType<StationServiceFlags>(20, StationServiceFlags::kClassKey);
}
