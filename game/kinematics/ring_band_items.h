// RingBandItems: the band materials of ring and asteroid-cluster rocks
// (IRingBandMaterials), taken from the item database. Each band
// (composition 0 icy, 1 rocky, 2 metal-rich, 3 metallic) has an item,
// "RingBand_Icy", "RingBand_Rocky", "RingBand_MetalRich" and
// "RingBand_Metalic"; the item's data unit holds one material of the
// item's own name, which the band's rocks draw their first slot with.
// Rings and clusters share the four bands.
//
// A band's definition is made the first time it is asked for once the
// database is ready: the item's data reference is taken (so the unit
// loads) and the definition names the material in the unit's data scope
// and waits for the unit. A band whose item is not in the database has no
// definition (said once in the log); its rocks keep drawing nothing.
//
// The database is found through the finder each time a band is asked for
// while it has none (it comes and goes with the game's root). Drop lets go
// of the items and their units before the database goes: from then on no
// band has a definition and one handed out earlier never builds (its unit
// counts as missing); the definitions themselves live as long as this
// object.
//
// Threads: the body render objects' update thread (the game thread).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "galaxy/bodyrender/band_material_set.h"
#include "game/interfaces/item_database.h"

class RingBandItems final : public IRingBandMaterials {
 public:
  static constexpr uint32_t kBandCount = BandMaterialSets::kBandCount;
  // The item (and material) name of a band; null past the last.
  static const char* BandItemName(uint32_t band);

  using DatabaseFinder = std::function<const IItemDatabase*()>;
  explicit RingBandItems(DatabaseFinder finder) : finder_(std::move(finder)) {}

  const BandMaterialDefinition* BandDefinition(uint32_t band, bool cluster) const override;
  void Drop();

 private:
  // A band item's data unit: loaded once deeply loaded, missing when the
  // item has no unit.
  class ItemUnitResource final : public IBandResource {
   public:
    BandLoadState LoadState() const override;
    ItemDataRef data;
  };

  struct Band {
    ItemHandle item;
    ItemUnitResource unit;
    BandMaterialDefinition definition;
    bool looked = false;  // the database was asked
  };

  DatabaseFinder finder_;
  bool dropped_ = false;
  mutable Band bands_[kBandCount];
};
