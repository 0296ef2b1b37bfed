/*
 * Builds render items from named materials and keeps them in slots that are filled at most once
 * until teardown. Both the global and the per-view path go through one loader that skips filled
 * slots, so calling them again only retries what is still waiting. Views find their record through
 * an index into a shared vector whose first element is kept for the global set. Teardown empties
 * everything and resets the load flags, so the sets can be built anew.
 */
#include "game/galaxymap/map_resource_sets.h"

#include "engine/modelparts/model_instance.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/map_render_items.h"

namespace {

using Record = GalaxyMapResourcesRecord;
constexpr const char* kDensityMapName = "StarMapDensityMap";

// Gives up this class's reference and nulls the slot, so a second teardown, such as the
// destructor's after an explicit one, finds nothing to release.
void ReleaseSlot(MapRenderItem*& slot) {
  if (slot != nullptr) slot->Release();
  slot = nullptr;
}

}  // namespace

MapResourceSets::MapResourceSets(ItemFragmentRenderer* renderer, o3dDevice* device,
                                 const GalaxyMapResourcesRecord& names, MaterialLookup lookup,
                                 MaterialParameterFilter* const bindings[kBindings], ModelLoader models)
    : renderer_(renderer), device_(device), names_(names), lookup_(std::move(lookup)), modelLoader_(std::move(models)) {
  for (uint32_t i = 0; i < kBindings; ++i) bindings_[i] = bindings != nullptr ? bindings[i] : nullptr;
  const std::string& line = names_.Name(Record::kLineEffect);
  // Left empty when the record has no line effect; the loader then treats the variant as absent
  // instead of looking up a bare "_nodepth".
  if (!line.empty()) noDepthLine_ = line + "_nodepth";
}

MapResourceSets::~MapResourceSets() { Teardown(); }

const std::string& MapResourceSets::Word(uint32_t k) const { return names_.Name(k); }

// The result means "nothing left to wait for", not "the slot is filled": it is also true for an
// empty name. Only a material without data gives false, and the slot then stays null for the next
// attempt.
template <class Item>
bool MapResourceSets::Load(MapRenderItem*& slot, const std::string& name, uint32_t binding) {
  if (slot != nullptr) return true;
  // A record without the name has no such item: nothing is waited for.
  if (name.empty()) return true;
  const FragmentMaterialHandle material = lookup_(name.c_str());
  if (material.Data() == nullptr) return false;
  slot = new Item(renderer_, material, binding < kBindings ? bindings_[binding] : nullptr, device_);
  return true;
}

bool MapResourceSets::LoadGlobalSet() {
  if (records_.empty()) records_.emplace_back();
  bool all = true;
  // In creation order; the loaders run even after one has failed.
  all &= Load<ScreenPassItem>(fullScreen_, Word(Record::kFullScreenEffect), 11);
  all &= Load<SpriteListItem>(sprites_[0], Word(Record::kSpriteLayerEffect), 10);
  all &= Load<SpriteListItem>(sprites_[1], Word(Record::kSpriteLayerEffect), 9);
  ViewRecord& first = records_[0];
  all &= Load<BillboardBatchItem>(first.items[0], Word(Record::kSkyObjectEffect), 8);
  all &= Load<SpriteBatchItem>(first.items[10], Word(Record::kNebulaDepthEffect), 12);
  all &= Load<SpriteBatchItem>(first.items[11], Word(Record::kNebulaNoDepthEffect), 13);
  all &= Load<SpriteListItem>(sprites_[2], Word(Record::kSpriteLayer3Effect), 14);
  // Relies on five consecutive names in the record: i = 2 takes the third name, position 3 and
  // binding 3.
  for (uint32_t i = 0; i < 5; ++i) {
    all &= Load<BillboardListItem>(first.items[1 + i], Word(Record::kStarsNearEffect + i), 1 + i);
  }
  all &= Load<BillboardListItem>(first.items[6], Word(Record::kSystemMarkerEffect), 1);
  // This name is fixed rather than read from the record, so the global set is never complete
  // before its material has loaded.
  all &= Load<DensityMapQuadItem>(densityMap_, kDensityMapName, 0);
  all &= Load<BillboardListItem>(first.items[9], Word(Record::kLineEffect), 6);
  all &= Load<BillboardListItem>(first.items[8], noDepthLine_, 7);
  for (uint32_t i = 0; i < kModels; ++i) {
    // A flag rather than a null check, because the loader may succeed without making an instance;
    // testing the pointer would ask for that model again on every call.
    if (modelsLoaded_[i]) continue;
    const std::string& name = Word(Record::kFirstModel + i);
    // A record without the name has no such model.
    if (name.empty() || !modelLoader_) {
      modelsLoaded_[i] = true;
      continue;
    }
    modelsLoaded_[i] = modelLoader_(name.c_str(), &models_[i]);
    all &= modelsLoaded_[i];
  }
  return all;
}

bool MapResourceSets::LoadViewRecord(ViewRecord& record) {
  bool all = true;
  all &= Load<BillboardBatchItem>(record.items[0], Word(Record::kSkyObjectEffect), 8);
  // Near and far share the near effect, single-colour near and far theirs.
  all &= Load<BillboardListItem>(record.items[1], Word(Record::kStarsNearEffect), 1);
  all &= Load<BillboardListItem>(record.items[2], Word(Record::kStarsNearEffect), 2);
  all &= Load<BillboardListItem>(record.items[3], Word(Record::kSingleColourNearEffect), 3);
  all &= Load<BillboardListItem>(record.items[4], Word(Record::kSingleColourNearEffect), 4);
  all &= Load<BillboardListItem>(record.items[5], Word(Record::kBlackHoleEffect), 5);
  all &= Load<BillboardListItem>(record.items[6], Word(Record::kSystemMarkerEffect), 1);
  all &= Load<BillboardListItem>(record.items[9], Word(Record::kLineEffect), 6);
  all &= Load<BillboardListItem>(record.items[8], noDepthLine_, 7);
  all &= Load<SpriteBatchItem>(record.items[10], Word(Record::kNebulaDepthEffect), 12);
  all &= Load<SpriteBatchItem>(record.items[11], Word(Record::kNebulaNoDepthEffect), 13);
  return all;
}

bool MapResourceSets::EnsureViewSet(uint32_t viewKey, uint32_t viewFlags, bool singleView) {
  // With singleView on, flags 9 pass and flags 1 do not; with it off, 1 is enough.
  if ((viewFlags & 1) == 0) return false;
  if (singleView && (viewFlags & 8) == 0) return false;
  auto found = viewIndex_.find(viewKey);
  if (found == viewIndex_.end()) {
    // Keeps index 0 for the global set even if a view is drawn before that set is loaded, so the
    // first view gets index 1.
    if (records_.empty()) records_.emplace_back();
    records_.emplace_back();
    // An index is stored because growing the vector moves its records and would leave pointers
    // dangling.
    found = viewIndex_.emplace(viewKey, static_cast<uint32_t>(records_.size() - 1)).first;
  }
  // A material that was still loading is tried again on the view's next
  // use.
  LoadViewRecord(records_[found->second]);
  // True says that the record exists; items whose materials are still loading are null in it.
  return true;
}

// The pointer holds only until a new view adds a record or the sets are torn down.
const MapResourceSets::ViewRecord* MapResourceSets::RecordOf(uint32_t viewKey) const {
  const auto found = viewIndex_.find(viewKey);
  return found != viewIndex_.end() ? &records_[found->second] : nullptr;
}

void MapResourceSets::Teardown() {
  for (uint32_t i = 0; i < kModels; ++i) {
    if (models_[i] != nullptr) ModelInstance::Destroy(models_[i]);
    models_[i] = nullptr;
    modelsLoaded_[i] = false;
  }
  for (ViewRecord& record : records_) {
    for (MapRenderItem*& item : record.items) ReleaseSlot(item);
  }
  // The records hold plain pointers, so clearing them frees no item; the releases above must come
  // first. The view index goes too, since its numbers would refer to records that are gone.
  records_.clear();
  viewIndex_.clear();
  ReleaseSlot(fullScreen_);
  for (MapRenderItem*& sprite : sprites_) ReleaseSlot(sprite);
  ReleaseSlot(densityMap_);
}
