// The stand-in galaxy tool:
//   standin_galaxy <source folder> <output root> [<star folder> <names file>]
// The catalogue is converted from the sky atlas package's Hipparcos files
// in <star folder> when given (an empty catalogue beside Sol when they are
// missing), else from the fixture, whose package files it writes to
// <output root>/hipparcos_fixture/.
// Writes the galaxy file "StandInGalaxy": the density model "MilkyWay" and
// the catalogue and name tables "StarData"; beside it its regions
// ("GalaxyRegions/GalaxyRegions"), overrides ("Overrides/Overrides") and
// authored systems ("StarSystems/StarSystems": Sol).
#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/standin_galaxy/authored_system_writer.h"
#include "tools/standin_galaxy/hipparcos_catalogue.h"
#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/star_data_writer.h"
#include "tools/standin_galaxy/standin_world.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s <source folder> <output root> [<star folder> <names file>]\n", argv[0]);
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
  if (!standin::BuildGalaxyTables()) {
    std::fprintf(stderr, "standin_galaxy: the star class tables cannot be built\n");
    return 1;
  }
  if (argc == 5) {
    standin::HipparcosSources sources;
    if (!standin::ReadHipparcosSources(argv[3], argv[4], &sources)) {
      std::fprintf(stdout, "standin_galaxy: no Hipparcos files in %s; the catalogue holds Sol only\n", argv[3]);
    } else {
      standin::HipparcosReport report;
      if (!standin::ConvertHipparcos(sources, &stars, &report, &error)) {
        std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
        return 1;
      }
      std::fprintf(stdout,
                   "standin_galaxy: %u of %u Hipparcos records converted (%u without a parallax known to 20 %%, %u "
                   "outside the galaxy or their cell)\n",
                   report.converted, report.records, report.parallaxDropped, report.outside);
    }
  } else {
    standin::HipparcosSources written;
    if (!standin::AddFixtureCatalogue(argv[1], &stars, &written, &error)) {
      std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
      return 1;
    }
    const std::string folder = std::string(argv[2]) + "/hipparcos_fixture/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto write = [](const std::string& path, const void* bytes, size_t size) {
      FILE* f = std::fopen(path.c_str(), "wb");
      const bool ok = f != nullptr && std::fwrite(bytes, 1, size, f) == size;
      if (f != nullptr) std::fclose(f);
      return ok;
    };
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      ok = ok && write(folder + standin::kHipparcosZoneFiles[i], written.zoneFiles[i].data(), written.zoneFiles[i].size());
    }
    ok = ok && write(folder + standin::kHipparcosSpectralFile, written.spectralTypes.data(), written.spectralTypes.size());
    ok = ok && write(folder + standin::kHipparcosParallaxErrorFile, written.parallaxErrors.data(), written.parallaxErrors.size());
    ok = ok && write(folder + standin::kHipparcosCrossIdFile, written.crossIds.data(), written.crossIds.size());
    ok = ok && write(folder + "star_names.fab", written.names.data(), written.names.size());
    if (!ok) {
      std::fprintf(stderr, "standin_galaxy: cannot write %s\n", folder.c_str());
      return 1;
    }
    std::fprintf(stdout, "standin_galaxy: the catalogue holds Sol and %zu stars of the Hipparcos fixture\n",
                 stars.size() - 1);
  }
  BlockBuilder starBlock;
  standin::StarDataLayout layout;
  for (int i = 0; i < 3; ++i) layout.reference[i] = standin::kReferencePosition[i];
  const uint32_t starRoot = standin::WriteStarData(stars, names, layout, &starBlock);
  RecordPackWriter pack;
  pack.AddItem("MilkyWay", "Vantor Quorlan:Galaxy density map:gdm", pack.AddBlock(block), root);
  pack.AddItem("StarData", "Project:StarData:sdbx", pack.AddBlock(starBlock), starRoot);
  const std::string galaxies = std::string(argv[2]) + "/Win32/Shared/Kilnstar/Galaxies/";
  BlockBuilder regionBlock;
  const uint32_t regionRoot = standin::WriteGalaxyRegions(standin::StandInRegions(), &regionBlock);
  RecordPackWriter regions;
  regions.AddItem("GalaxyRegions", "Project:GalaxyRegions:grx", regions.AddBlock(regionBlock), regionRoot);
  BlockBuilder overrideBlock;
  const uint32_t overrideRoot = standin::WriteSystemOverrides(standin::StandInOverrides(), &overrideBlock);
  RecordPackWriter overrides;
  overrides.AddItem("Overrides", "Project:OverrideData:overridex", overrides.AddBlock(overrideBlock), overrideRoot);
  BlockBuilder solBlock;
  const uint32_t solRoot = standin::WriteAuthoredSystem("Sol", standin::StandInSol(), &solBlock);
  RecordPackWriter starSystems;
  starSystems.AddItem("Sol", "Project:StarSystem:system", starSystems.AddBlock(solBlock), solRoot);
  const struct {
    const RecordPackWriter* pack;
    std::string path;
  } files[] = {{&pack, galaxies + "StandInGalaxy.ovl"},
               {&starSystems, galaxies + "StandInGalaxy/StarSystems/StarSystems.ovl"},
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
