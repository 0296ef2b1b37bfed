/*
 * Resolves each ring band to an item in the database and builds its material definition on first
 * successful lookup, then returns the cached one. Each definition points at its band's unit
 * resource, whose load state tells when the material can be used. Drop empties those resources and
 * blocks further lookups.
 */
#include "game/kinematics/ring_band_items.h"

#include "engine/replication/object_log.h"

namespace {

constexpr const char* kBandItems[RingBandItems::kBandCount] = {"RingBand_Icy", "RingBand_Rocky", "RingBand_MetalRich",
                                                               "RingBand_Metalic"};

}  // namespace

const char* RingBandItems::BandItemName(uint32_t band) { return band < kBandCount ? kBandItems[band] : nullptr; }

// Emptiness is tested first, so a unit released by Drop reads as missing rather than as still
// loading.
BandLoadState RingBandItems::ItemUnitResource::LoadState() const {
  if (data.IsEmpty()) return BandLoadState::kMissing;
  return data.IsLoaded() ? BandLoadState::kLoaded : BandLoadState::kLoading;
}

const BandMaterialDefinition* RingBandItems::BandDefinition(uint32_t band, bool) const {
  if (band >= kBandCount || dropped_) return nullptr;
  Band& b = bands_[band];
  if (!b.looked) {
    const IItemDatabase* items = finder_ ? finder_() : nullptr;
    if (items == nullptr || !items->IsReady()) return nullptr;
    // Set once the database is ready, so earlier calls try again later, while an absent item is
    // searched for and logged once.
    b.looked = true;
    b.item = items->FindItem(kBandItems[band]);
    if (b.item.IsEmpty()) {
      ObjectLogFormat(1, "Ring bands: no item \"%s\"; band %u draws no rocks", kBandItems[band], band);
      return nullptr;
    }
    b.unit.data = b.item.GetDataRef();
    ItemDataUnit* unit = b.unit.data.Unit();
    b.definition.entries.push_back(
        BandMaterialEntry{oStringA(kBandItems[band]), unit != nullptr ? unit->DataScope() : nullptr});
    // The pointer stays good because bands_ is a fixed array inside this object.
    b.definition.resources.push_back(&b.unit);
  }
  return b.item.IsEmpty() ? nullptr : &b.definition;
}

void RingBandItems::Drop() {
  dropped_ = true;
  for (Band& b : bands_) {
    b.unit.data.Reset();
    b.item.Reset();
  }
}
