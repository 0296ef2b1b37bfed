#include "tools/standin_galaxy/standin_world.h"

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_catalogue.h"

namespace standin {

bool BuildGalaxyTables() {
  BuildAgeTables();
  BuildLevelTables();
  BuildCompositionTables();
  return BuildStarClassTables();
}

ArenaImage* StandInWorld::Place(const BlockBuilder& block, std::string* error) {
  images_.push_back(std::make_unique<ArenaImage>());
  if (!images_.back()->Place(block)) {
    *error = "the resource arena cannot hold the stand-in galaxy";
    return nullptr;
  }
  return images_.back().get();
}

bool StandInWorld::Build(const std::string& sourceFolder, const std::vector<CatalogueStar>& extraStars,
                         std::string* error) {
  if (!BuildGalaxyTables()) {
    *error = "the star class tables cannot be built";
    return false;
  }
  MilkyWayParameters parameters;
  if (!ReadMilkyWayParameters(sourceFolder + "/milky_way.tsv", &parameters, error)) return false;
  NameTablesSource names;
  if (!ReadNameTables(sourceFolder + "/name_parts.tsv", &names, error)) return false;
  oStringA bindError;
  BlockBuilder mapBlock;
  WriteMilkyWay(parameters, &mapBlock);
  ArenaImage* image = Place(mapBlock, error);
  if (image == nullptr) return false;
  density = GalaxyDensityMap::Bind(image->Data(), image->Size(), &bindError);
  if (density == nullptr) {
    *error = bindError.Text();
    return false;
  }
  std::vector<CatalogueStar> catalogue = {MakeSol()};
  catalogue.insert(catalogue.end(), extraStars.begin(), extraStars.end());
  StarDataLayout layout;
  for (int i = 0; i < 3; ++i) layout.reference[i] = kReferencePosition[i];
  BlockBuilder starBlock;
  WriteStarData(catalogue, names, layout, &starBlock);
  image = Place(starBlock, error);
  if (image == nullptr) return false;
  stars = StarData::Bind(image->Data(), image->Size(), &bindError);
  if (stars == nullptr) {
    *error = bindError.Text();
    return false;
  }
  stars->PrepareNameTables();
  BlockBuilder regionBlock;
  WriteGalaxyRegions(StandInRegions(), &regionBlock);
  image = Place(regionBlock, error);
  if (image == nullptr) return false;
  regions = GalaxyRegions::Bind(image->Data(), image->Size(), &bindError);
  if (regions == nullptr || !regionIndex.Build(*regions)) {
    *error = regions == nullptr ? bindError.Text() : "the region index cannot be built";
    return false;
  }
  BlockBuilder overrideBlock;
  WriteSystemOverrides(StandInOverrides(), &overrideBlock);
  image = Place(overrideBlock, error);
  if (image == nullptr) return false;
  const SystemOverrides* overrideRoot = SystemOverrides::Bind(image->Data(), image->Size(), &bindError);
  if (overrideRoot == nullptr || !overrides.Add(*overrideRoot)) {
    *error = overrideRoot == nullptr ? bindError.Text() : "the override index cannot be built";
    return false;
  }
  return true;
}

}  // namespace standin
