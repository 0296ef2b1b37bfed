// StandInWorld: the stand-in galaxy built in memory and bound as the galaxy
// service binds loaded files: the density model, the catalogue and name
// tables (Sol and any extra stars), the regions with their index, the
// overrides with theirs, the generation tables, and the data of the map's
// massive-star list. Used by the galaxy dump
// tool, tests and benchmarks.
//
// The resource arena must be up for the whole life of the world. Build runs
// on one thread; the bound views are then read from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"
#include "galaxy/model/system_address.h"
#include "galaxy/sectors/galaxy_regions.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/system_overrides.h"
#include "src/core/resource/loaded_packed_file.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace standin {

struct HipparcosSources;

// Appends the stars of the Hipparcos fixture (<source folder>/
// hipparcos_fixture.tsv), written in the package's layout and converted;
// `written` (may be null) gets the package files.
bool AddFixtureCatalogue(const std::string& sourceFolder, std::vector<CatalogueStar>* catalogue,
                         HipparcosSources* written, std::string* error);

// Builds the star class, age, level and composition tables (on one thread,
// before any generation).
bool BuildGalaxyTables();

class StandInWorld {
 public:
  // `sourceFolder` holds milky_way.tsv, name_parts.tsv and
  // hipparcos_fixture.tsv; the catalogue is Sol, the extra stars and the
  // fixture's stars. False with a
  // message when a source or a binding fails.
  bool Build(const std::string& sourceFolder, const std::vector<CatalogueStar>& extraStars, std::string* error);
  // The same from written files: "<galaxies>/<name>.ovl" ("MilkyWay",
  // "StarData") and beside it "<name>/GalaxyRegions/GalaxyRegions.ovl" and
  // "<name>/Overrides/Overrides.ovl" and "<name>/MassiveStars/
  // MassiveStars.ovl" (all three may be missing).
  bool Load(const std::string& galaxiesFolder, const std::string& name, std::string* error);
  // A system named by its address (a whole number, 0x… allowed), its name,
  // its catalogue designation or its procedural name; false when none is.
  bool FindSystem(const std::string& text, SystemAddress* address) const;

  const GalaxyDensityMap* density = nullptr;
  StarData* stars = nullptr;  // name tables prepared
  const GalaxyRegions* regions = nullptr;
  RegionIndex regionIndex;
  SystemOverrideIndex overrides;
  // The "MassiveStarList" data of the catalogue (massive_star_writer.h);
  // empty when loaded files hold no list.
  std::vector<uint8_t> massiveStars;

 private:
  ArenaImage* Place(const BlockBuilder& block, std::string* error);
  // A written file loaded into the arena and kept while the world lives, or
  // null.
  const LoadedPackedFile* LoadFile(const std::string& path, std::string* error);
  // An item's data in a loaded file and the bytes to its block's end, or null.
  static const uint8_t* ItemData(const LoadedPackedFile& file, const std::string& path, const char* item,
                                 const char* tag, size_t* size, std::string* error);
  bool BindRegionsAndOverrides(const uint8_t* regionRoot, size_t regionSize, const uint8_t* overrideRoot,
                               size_t overrideSize, std::string* error);
  std::vector<std::unique_ptr<ArenaImage>> images_;
  std::vector<std::unique_ptr<LoadedPackedFile>> files_;
};

}  // namespace standin
