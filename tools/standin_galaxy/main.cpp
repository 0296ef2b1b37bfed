// The stand-in galaxy tool:
//   standin_galaxy [--client-set <client root> <generator source folder>]
//                  <source folder> <output root> [<star folder> <names file>]
// The catalogue is converted from the sky atlas package's Hipparcos files
// in <star folder> when given (an empty catalogue beside Sol when they are
// missing), else from the fixture, whose package files it writes to
// <output root>/hipparcos_fixture/.
// Writes the galaxy file "StandInGalaxy": the density model "MilkyWay" and
// the catalogue and name tables "StarData"; beside it its regions
// ("GalaxyRegions/GalaxyRegions"), overrides ("Overrides/Overrides") and
// authored systems ("StarSystems/StarSystems": Sol), the map's visible
// routes between catalogue stars ("VisibleRoutes/VisibleRoutes") and its
// massive stars, the catalogue's brightest ("MassiveStars/MassiveStars").
// With --client-set, the client's stand-in set is written under <client
// root>: these files and the generator's data files of <generator source
// folder>, each joined (RecordPackWriter::Join) at the path the client
// opens, the galaxy file at Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/
// StandInGalaxy.ovl with the system metadata in it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/galaxymap/visible_route_database.h"
#include "src/core/memory/early_setup.h"
#include "tools/standin_galaxy/authored_system_writer.h"
#include "tools/standin_galaxy/hipparcos_catalogue.h"
#include "tools/standin_galaxy/massive_star_writer.h"
#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_galaxy/star_data_writer.h"
#include "tools/standin_generator_data/standin_sources.h"

// The steps run in a fixed order: read the parameters and names, collect the stars, build the
// record packs in memory, then write the files. A bad parameter, name table or catalogue therefore
// stops the run before the first .ovl file is written, though the fixture's package files are
// written while the stars are collected. Exit code 2 means a wrong argument count, and 1 means an
// input, build or write failure, explained on stderr.
int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  std::string clientRoot;
  std::string generatorSources;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The option is recognised only as the first argument and with both of its folders behind it. An
  // empty clientRoot later means that the option was not given.
  if (args.size() >= 3 && args[0] == "--client-set") {
    clientRoot = args[1];
    generatorSources = args[2];
    // Dropping the option and its two folders puts the source folder at args[0] and the output
    // root at args[1] in either form, so the code below needs no second set of indices.
    args.erase(args.begin(), args.begin() + 3);
  }
  // Two arguments select the fixture and four select a star folder with its names file. Three are
  // refused, since neither of the last two is used alone.
  if (args.size() != 2 && args.size() != 4) {
    std::fprintf(stderr,
                 "usage: %s [--client-set <client root> <generator source folder>] <source folder> <output root> "
                 "[<star folder> <names file>]\n",
                 argv[0]);
    return 2;
  }
  // One string serves the readers and builders below. Each failure is printed and ends the run at
  // once, so no message is overwritten by a later one.
  std::string error;
  standin::MilkyWayParameters parameters;
  if (!standin::ReadMilkyWayParameters(args[0] + "/milky_way.tsv", &parameters, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  BlockBuilder block;
  // The returned root is the offset of the model's main record inside the block. It is kept until
  // AddItem, which needs both the block and this offset.
  const uint32_t root = standin::WriteMilkyWay(parameters, &block);
  standin::NameTablesSource names;
  if (!standin::ReadNameTables(args[0] + "/name_parts.tsv", &names, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  // Sol is put in before any other star, so the list is never empty. The fixture message below
  // relies on this when it takes 1 from the size.
  std::vector<standin::CatalogueStar> stars = {standin::MakeSol()};
  if (!standin::BuildGalaxyTables()) {
    std::fprintf(stderr, "standin_galaxy: the star class tables cannot be built\n");
    return 1;
  }
  if (args.size() == 4) {
    standin::HipparcosSources sources;
    // Unreadable star files are no failure here: the run goes on with Sol alone and can still end
    // with 0. Files that can be read but not converted do end it, a few lines below.
    if (!standin::ReadHipparcosSources(args[2], args[3], &sources)) {
      std::fprintf(stdout, "standin_galaxy: no Hipparcos files in %s; the catalogue holds Sol only\n", args[2].c_str());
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
    // This fills two things: the star list for the catalogue, and in written the bytes of the
    // package files that are saved next.
    if (!standin::AddFixtureCatalogue(args[0], &stars, &written, &error)) {
      std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
      return 1;
    }
    const std::string folder = args[1] + "/hipparcos_fixture/";
    std::error_code ignored;
    // The error code is not looked at because a folder that could not be made shows up at once
    // when the first file in it cannot be opened. A folder that exists already is no error.
    std::filesystem::create_directories(folder, ignored);
    // Returns false when the file cannot be opened or takes fewer bytes than asked. An empty input
    // succeeds and leaves an empty file, since fwrite then returns 0, which equals the size.
    auto write = [](const std::string& path, const void* bytes, size_t size) {
      FILE* f = std::fopen(path.c_str(), "wb");
      const bool ok = f != nullptr && std::fwrite(bytes, 1, size, f) == size;
      if (f != nullptr) std::fclose(f);
      return ok;
    };
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      // Testing ok first means that no further file is opened after a failure. Files written
      // before it stay on disk, and the message names the folder, not the file.
      ok = ok &&
           write(folder + standin::kHipparcosZoneFiles[i], written.zoneFiles[i].data(), written.zoneFiles[i].size());
    }
    ok = ok &&
         write(folder + standin::kHipparcosSpectralFile, written.spectralTypes.data(), written.spectralTypes.size());
    ok = ok && write(folder + standin::kHipparcosParallaxErrorFile, written.parallaxErrors.data(),
                     written.parallaxErrors.size());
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
  // The reference position is copied into the layout before WriteStarData, which gets the layout
  // as an input.
  for (int i = 0; i < 3; ++i) layout.reference[i] = standin::kReferencePosition[i];
  const uint32_t starRoot = standin::WriteStarData(stars, names, layout, &starBlock);
  RecordPackWriter pack;
  // AddBlock's result ties the item to its block, and root says where in that block the item's
  // record starts. A root from another block would point the item at the wrong bytes.
  pack.AddItem("MilkyWay", "Vantor Quorlan:Galaxy density map:gdm", pack.AddBlock(block), root);
  pack.AddItem("StarData", "Project:StarData:sdbx", pack.AddBlock(starBlock), starRoot);
  const std::string galaxies = args[1] + "/Win32/Shared/Kilnstar/Galaxies/";
  BlockBuilder regionBlock;
  const uint32_t regionRoot = standin::WriteGalaxyRegions(standin::StandInRegions(), &regionBlock);
  RecordPackWriter regions;
  regions.AddItem("GalaxyRegions", "Project:GalaxyRegions:grx", regions.AddBlock(regionBlock), regionRoot);
  BlockBuilder overrideBlock;
  const uint32_t overrideRoot = standin::WriteSystemOverrides(standin::StandInOverrides(), &overrideBlock);
  RecordPackWriter overrides;
  overrides.AddItem("Overrides", "Project:OverrideData:overridex", overrides.AddBlock(overrideBlock), overrideRoot);
  BlockBuilder solBlock;
  const uint32_t solRoot = standin::WriteAuthoredSystem(standin::StandInSol(), &solBlock);
  RecordPackWriter starSystems;
  starSystems.AddItem("Sol", "Project:StarSystem:system", starSystems.AddBlock(solBlock), solRoot);
  // One listed route and one searched through three stars; names the
  // catalogue lacks are skipped by the map.
  const std::vector<uint8_t> routeData =
      visible_routes::WriteDatabase({{1, true, {"Sol", "Rigil Kentaurus"}}, {2, false, {"Sol", "Sirius", "Procyon"}}});
  BlockBuilder routeBlock;
  // The database arrives as finished bytes, so it is copied whole into a block. AddItemBlock takes
  // no root offset, unlike the AddItem calls above.
  routeBlock.AppendBytes(routeData.data(), routeData.size());
  RecordPackWriter routes;
  routes.AddItemBlock("VisibleRoutes", "Project:VisibleRouteDatabase:vrl", routeBlock);
  const std::vector<uint8_t> massiveData = standin::WriteMassiveStarList(stars);
  BlockBuilder massiveBlock;
  massiveBlock.AppendBytes(massiveData.data(), massiveData.size());
  RecordPackWriter massiveStars;
  massiveStars.AddItemBlock("MassiveStars", "Project:MassiveStarList:str", massiveBlock);
  // WriteMassiveStarList made the same choice for itself just above. It is repeated here only for
  // the message, and the counts agree because both calls use the default limit.
  const std::vector<size_t> massive = standin::ChooseMassiveStars(stars);
  if (massive.empty()) {
    std::fprintf(stdout, "standin_galaxy: no massive stars (none of absolute magnitude %.1f or brighter)\n",
                 standin::kMassiveStarMagnitudeBound);
  } else {
    // The choice is sorted brightest first, so front() gives the brightest magnitude and back()
    // the faintest. The empty case is handled above because neither call is allowed on an empty
    // vector.
    std::fprintf(stdout, "standin_galaxy: %zu massive stars (absolute magnitude %.2f to %.2f) of %zu catalogue stars\n",
                 massive.size(), standin::MassiveStarMagnitude(stars[massive.front()].record),
                 standin::MassiveStarMagnitude(stars[massive.back()].record), stars.size());
  }
  // The table holds plain pointers to the writers above, which live until main returns.
  const struct {
    const RecordPackWriter* pack;
    std::string path;
  } files[] = {{&pack, galaxies + "StandInGalaxy.ovl"},
               {&routes, galaxies + "StandInGalaxy/VisibleRoutes/VisibleRoutes.ovl"},
               {&massiveStars, galaxies + "StandInGalaxy/MassiveStars/MassiveStars.ovl"},
               {&starSystems, galaxies + "StandInGalaxy/StarSystems/StarSystems.ovl"},
               {&regions, galaxies + "StandInGalaxy/GalaxyRegions/GalaxyRegions.ovl"},
               {&overrides, galaxies + "StandInGalaxy/Overrides/Overrides.ovl"}};
  // The first failure ends the run and leaves the files already written in place.
  for (const auto& file : files) {
    if (!file.pack->WriteFile(file.path)) {
      std::fprintf(stderr, "standin_galaxy: cannot write %s\n", file.path.c_str());
      return 1;
    }
  }
  // Without the option the work ends here. The six files under the output root are written in both
  // cases, so a failure in the generator data below still leaves them there.
  if (clientRoot.empty()) return 0;
  // The entries of clientFiles point at packs inside this object, so it has to outlive the loop
  // that writes them.
  standin::GeneratorDataPacks generatorData;
  if (!standin::BuildGeneratorData(generatorSources, &generatorData, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  // One client file can be made of several packs, hence a list. The pointers are not owned.
  struct ClientFile {
    std::vector<const RecordPackWriter*> packs;
    std::string path;
  };
  std::vector<ClientFile> clientFiles;
  for (const standin::GeneratorDataPacks::File& file : generatorData.Files()) {
    // The system metadata pack is held back because it goes into the galaxy file, joined with the
    // density model and the star data. Without this test it would also be written as a file of its
    // own.
    if (file.pack != &generatorData.systemMetaData) clientFiles.push_back({{file.pack}, clientRoot + "/" + file.path});
  }
  const std::string client = clientRoot + "/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/";
  // This is the one entry added here with two packs. Its path is the galaxy file that the client
  // opens.
  clientFiles.push_back({{&pack, &generatorData.systemMetaData}, client + "StandInGalaxy.ovl"});
  clientFiles.push_back({{&regions}, client + "GalaxyRegions/GalaxyRegions.ovl"});
  clientFiles.push_back({{&overrides}, client + "Overrides/Overrides.ovl"});
  clientFiles.push_back({{&starSystems}, client + "StarSystems/StarSystems.ovl"});
  clientFiles.push_back({{&routes}, client + "VisibleRoutes/VisibleRoutes.ovl"});
  clientFiles.push_back({{&massiveStars}, client + "MassiveStars/MassiveStars.ovl"});
  for (const ClientFile& file : clientFiles) {
    // A list with a single pack goes through Join as well, so both kinds of entry share one path.
    if (!RecordPackWriter::Join(file.packs).WriteFile(file.path)) {
      std::fprintf(stderr, "standin_galaxy: cannot write %s\n", file.path.c_str());
      return 1;
    }
  }
  return 0;
}
