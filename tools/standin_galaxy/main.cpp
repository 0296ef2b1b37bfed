// The stand-in galaxy tool: standin_galaxy <source folder> <output root>.
// Writes the galaxy file "StandInGalaxy": the density model "MilkyWay" and
// the catalogue and name tables "StarData"; beside it its regions
// ("GalaxyRegions/GalaxyRegions") and overrides ("Overrides/Overrides").
#include <cstdio>
#include <string>

#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/star_data_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <output root>\n", argv[0]);
    return 2;
  }
  std::string error;
  standin::MilkyWayParameters parameters;
  if (!standin::ReadMilkyWayParameters(std::string(argv[1]) + "/milky_way.tsv", &parameters, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  BlockBuilder block;
  const uint32_t root = standin::WriteMilkyWay(parameters, &block);
  standin::NameTablesSource names;
  if (!standin::ReadNameTables(std::string(argv[1]) + "/name_parts.tsv", &names, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  std::vector<standin::CatalogueStar> stars = {standin::MakeSol()};
  std::fprintf(stdout, "standin_galaxy: no star catalogue converted; the catalogue holds Sol only\n");
  BlockBuilder starBlock;
  standin::StarDataLayout layout;
  for (int i = 0; i < 3; ++i) layout.reference[i] = standin::kReferencePosition[i];
  const uint32_t starRoot = standin::WriteStarData(stars, names, layout, &starBlock);
  PackWriter pack;
  pack.AddItem("MilkyWay", "Vantor Quorlan:Galaxy density map:gdm", pack.AddBlock(block), root);
  pack.AddItem("StarData", "Project:StarData:sdbx", pack.AddBlock(starBlock), starRoot);
  const std::string galaxies = std::string(argv[2]) + "/Win32/Shared/Kilnstar/Galaxies/";
  BlockBuilder regionBlock;
  const uint32_t regionRoot = standin::WriteGalaxyRegions(standin::StandInRegions(), &regionBlock);
  PackWriter regions;
  regions.AddItem("GalaxyRegions", "Project:GalaxyRegions:grx", regions.AddBlock(regionBlock), regionRoot);
  BlockBuilder overrideBlock;
  const uint32_t overrideRoot = standin::WriteSystemOverrides(standin::StandInOverrides(), &overrideBlock);
  PackWriter overrides;
  overrides.AddItem("Overrides", "Project:OverrideData:overridex", overrides.AddBlock(overrideBlock), overrideRoot);
  const struct {
    const PackWriter* pack;
    std::string path;
  } files[] = {{&pack, galaxies + "StandInGalaxy.ovl"},
               {&regions, galaxies + "StandInGalaxy/GalaxyRegions/GalaxyRegions.ovl"},
               {&overrides, galaxies + "StandInGalaxy/Overrides/Overrides.ovl"}};
  for (const auto& file : files) {
    if (!file.pack->WriteFile(file.path)) {
      std::fprintf(stderr, "standin_galaxy: cannot write %s\n", file.path.c_str());
      return 1;
    }
  }
  return 0;
}
