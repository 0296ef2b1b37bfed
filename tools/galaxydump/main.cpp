// galaxydump: prints cells and name lookups of a galaxy, built in memory
// from the stand-in sources or loaded from written files.
//
//   galaxydump [--standin <source folder>] [--files <galaxies folder>]
//              [--galaxy <name>] [--limit <n>] [--threads <n>] <command>...
//   commands: cell <x> <y> <z> <level>   the cell with these full coordinates
//             address <n>                the cell of a system address
//             chain <x> <y> <z>          a level-0 cell and its ancestors
//             name <text>                a name, designation or system name
//             request <n>                the system request of an address
//             search <text> <near>       names beginning with a text
//             route <from> <to> <jump LY> <max LY>   a route between systems
//             report <x0> <x1> <z0> <z1>   the galaxy statistics of the level-0
//                                          columns x0..x1-1, z0..z1-1 (y 3000
//                                          to 4999) on --threads walkers,
//                                          printed and written to
//                                          "GeneratorReport.txt"
//             system <address> [--level 1|2] [--key lo:hi]   the star system
//                                          generated with an unlimited budget,
//                                          every emitted value raw (key
//                                          default: address low word, 0);
//                                          with --stop-after evolution (level
//                                          2) the evolved body tree instead,
//                                          with --stop-after settling the
//                                          settled tree, with --stop-after
//                                          completion the settled tree's
//                                          planets completed,
//                                          --budget 0 one step per call
//             bench [--level 1|2] [--count n]   generation times of the systems
//                                          around Sol (one core, then
//                                          --threads); with --stop-after
//                                          evolution (level 2) the evolution
//                                          stage alone on one core
//                                          and with --stages <ms> (level 2)
//                                          each stage apart and the longest
//                                          call with that budget
//   --data <folder>: the generator data (default: the build's stand-in set)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/galaxy_statistics.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/completion_dump.h"
#include "tools/galaxydump/evolution_dump.h"
#include "tools/galaxydump/galaxy_dump.h"
#include "tools/galaxydump/stage_bench.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--standin <source folder>] [--files <galaxies folder>] [--galaxy <name>] [--limit <n>] "
               "[--threads <n>] <command>...\n"
               "commands: cell <x> <y> <z> <level> | address <n> | chain <x> <y> <z> | name <text> | request <n> | "
               "search <text> <near address> | route <from> <to> <jump LY> <max LY> | report <x0> <x1> <z0> <z1> | "
               "system <address> [--level 1|2] [--key lo:hi] [--stop-after evolution|settling|completion [--budget 0]] "
               "| bench [--level 1|2] [--count n] [--stop-after evolution | --stages <budget ms>]\n",
               program);
  return 2;
}

bool ReadNumber(const char* text, uint64_t limit, uint64_t* value) {
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0' || n > limit) return false;
  *value = n;
  return true;
}

// "lo:hi", two 32-bit numbers.
bool ReadKey(const char* text, uint32_t key[2]) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return false;
  const std::string low(text, colon);
  uint64_t a = 0, b = 0;
  if (!ReadNumber(low.c_str(), UINT32_MAX, &a) || !ReadNumber(colon + 1, UINT32_MAX, &b)) return false;
  key[0] = static_cast<uint32_t>(a);
  key[1] = static_cast<uint32_t>(b);
  return true;
}

// The generation world over the loaded galaxy, made on first use.
bool StartGeneration(std::unique_ptr<GenerationWorld>* generation, standin::StandInWorld& world,
                     const std::string& dataRoot) {
  if (*generation) return true;
  auto made = std::make_unique<GenerationWorld>();
  std::string error;
  if (!made->Start(world, dataRoot, &error)) {
    std::fprintf(stderr, "galaxydump: %s\n", error.c_str());
    return false;
  }
  *generation = std::move(made);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  std::string standin = STANDIN_GALAXY_SOURCE;
  std::string files;
  std::string galaxy = "StandInGalaxy";
  std::string generatorData = STANDIN_GENERATOR_DATA_ROOT;
  uint64_t limit = 0;
  uint64_t threads = 1;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) return Usage(argv[0]);
    if (std::strcmp(argv[i], "--standin") == 0) {
      standin = argv[i + 1];
    } else if (std::strcmp(argv[i], "--files") == 0) {
      files = argv[i + 1];
    } else if (std::strcmp(argv[i], "--data") == 0) {
      generatorData = argv[i + 1];
    } else if (std::strcmp(argv[i], "--galaxy") == 0) {
      galaxy = argv[i + 1];
    } else if (std::strcmp(argv[i], "--limit") == 0) {
      if (!ReadNumber(argv[i + 1], 1u << 20, &limit)) return Usage(argv[0]);
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      if (!ReadNumber(argv[i + 1], GalaxyStatistics::kBlockCount, &threads) || threads == 0) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  if (i >= argc) return Usage(argv[0]);
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "galaxydump: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  int result = 0;
  {
    standin::StandInWorld world;
    std::string error;
    const bool ready = files.empty() ? world.Build(standin, {}, &error) : world.Load(files, galaxy, &error);
    if (!ready) {
      std::fprintf(stderr, "galaxydump: %s\n", error.c_str());
      ResourceArena::Stop();
      return 1;
    }
    SectorCellCache cache(64);
    GalaxyCellSources sources;
    sources.density = world.density;
    sources.stars = world.stars;
    sources.overrides = &world.overrides;
    cache.Bind(sources);
    GalaxyDump dump(cache, *world.stars, world.regions ? &world.regionIndex : nullptr, static_cast<uint32_t>(limit));
    dump.SetSearchSources(world.regions, world.density);
    std::string out;
    std::unique_ptr<GenerationWorld> generation;
    while (i < argc && result == 0) {
      const std::string command = argv[i];
      uint64_t v[4] = {};
      if (command == "cell" && i + 4 < argc && ReadNumber(argv[i + 1], 16383, &v[0]) &&
          ReadNumber(argv[i + 2], 8191, &v[1]) && ReadNumber(argv[i + 3], 16383, &v[2]) &&
          ReadNumber(argv[i + 4], 7, &v[3])) {
        dump.Cell(SystemAddress::Pack(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                      static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])),
                  &out);
        i += 5;
      } else if (command == "address" && i + 1 < argc && ReadNumber(argv[i + 1], UINT64_MAX, &v[0])) {
        dump.Cell(SystemAddress(v[0]), &out);
        i += 2;
      } else if (command == "chain" && i + 3 < argc && ReadNumber(argv[i + 1], 16383, &v[0]) &&
                 ReadNumber(argv[i + 2], 8191, &v[1]) && ReadNumber(argv[i + 3], 16383, &v[2])) {
        dump.Chain(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]), &out);
        i += 4;
      } else if (command == "request" && i + 1 < argc && ReadNumber(argv[i + 1], UINT64_MAX, &v[0])) {
        dump.Request(SystemAddress(v[0]), &out);
        i += 2;
      } else if (command == "search" && i + 2 < argc && ReadNumber(argv[i + 2], UINT64_MAX, &v[0])) {
        dump.Search(argv[i + 1], SystemAddress(v[0]), &out);
        i += 3;
      } else if (command == "route" && i + 4 < argc && ReadNumber(argv[i + 1], UINT64_MAX, &v[0]) &&
                 ReadNumber(argv[i + 2], UINT64_MAX, &v[1])) {
        dump.Route(SystemAddress(v[0]), SystemAddress(v[1]), std::strtof(argv[i + 3], nullptr),
                   std::strtof(argv[i + 4], nullptr), &out);
        i += 5;
      } else if (command == "report" && i + 4 < argc && ReadNumber(argv[i + 1], 16383, &v[0]) &&
                 ReadNumber(argv[i + 2], 16383, &v[1]) && ReadNumber(argv[i + 3], 16383, &v[2]) &&
                 ReadNumber(argv[i + 4], 16383, &v[3])) {
        GalaxyStatistics statistics;
        const uint32_t slices =
            dump.Report(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]),
                        static_cast<uint32_t>(v[3]), static_cast<uint32_t>(threads), &statistics);
        std::fprintf(stderr, "galaxydump: %u slices walked\n", slices);
        out = statistics.ReportText();
        if (!statistics.WriteReport(nullptr)) {
          std::fprintf(stderr, "galaxydump: \"GeneratorReport.txt\" cannot be created\n");
          result = 1;
        }
        i += 5;
      } else if (command == "system" && i + 1 < argc && ReadNumber(argv[i + 1], UINT64_MAX, &v[0])) {
        // system <address> [--level 1|2] [--key lo:hi] [--stop-after evolution|settling|completion] [--budget 0]
        uint64_t level = 1;
        uint32_t key[2];
        GenerationWorld::DefaultKey(SystemAddress(v[0]), &key[0], &key[1]);
        i += 2;
        bool ok = true;
        bool stopAfterEvolution = false;
        bool stopAfterCompletion = false;
        bool stopAfterSettling = false;
        uint64_t budget = UINT64_MAX;
        while (ok && i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0) {
          if (std::strcmp(argv[i], "--level") == 0) {
            ok = ReadNumber(argv[i + 1], 2, &level) && level >= 1;
          } else if (std::strcmp(argv[i], "--key") == 0) {
            ok = ReadKey(argv[i + 1], key);
          } else if (std::strcmp(argv[i], "--stop-after") == 0) {
            stopAfterCompletion = std::strcmp(argv[i + 1], "completion") == 0;
            stopAfterSettling = std::strcmp(argv[i + 1], "settling") == 0;
            stopAfterEvolution = std::strcmp(argv[i + 1], "evolution") == 0;
            ok = stopAfterCompletion || stopAfterSettling || stopAfterEvolution;
          } else if (std::strcmp(argv[i], "--budget") == 0) {
            ok = ReadNumber(argv[i + 1], 0, &budget);
          } else {
            ok = false;
          }
          i += 2;
        }
        // Stopping after the evolution needs the evolution (level 2).
        if ((stopAfterEvolution || stopAfterSettling || stopAfterCompletion) && level != 2) ok = false;
        if (!ok || !StartGeneration(&generation, world, generatorData)) {
          result = ok ? 1 : Usage(argv[0]);
        } else if (stopAfterCompletion) {
          out = DumpCompletedSystem(*generation, SystemAddress(v[0]), key[0], key[1], budget == 0 ? 0.0f : -1.0f);
        } else if (stopAfterSettling) {
          out = DumpSettledSystem(*generation, SystemAddress(v[0]), key[0], key[1], budget == 0 ? 0.0f : -1.0f);
        } else if (stopAfterEvolution) {
          out = DumpEvolvedSystem(*generation, SystemAddress(v[0]), key[0], key[1], budget == 0 ? 0.0f : -1.0f);
        } else {
          out = generation->Generate(SystemAddress(v[0]), static_cast<uint32_t>(level), key[0], key[1]);
        }
      } else if (command == "bench") {
        // bench [--level 1|2] [--count n] [--stop-after evolution]: systems around Sol.
        uint64_t level = 1, count = 1000, stagesBudgetMs = 0;
        bool stopAfterEvolution = false;
        i += 1;
        bool ok = true;
        while (ok && i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0) {
          if (std::strcmp(argv[i], "--level") == 0) {
            ok = ReadNumber(argv[i + 1], 2, &level) && level >= 1;
          } else if (std::strcmp(argv[i], "--count") == 0) {
            ok = ReadNumber(argv[i + 1], 100000, &count) && count > 0;
          } else if (std::strcmp(argv[i], "--stop-after") == 0) {
            ok = std::strcmp(argv[i + 1], "evolution") == 0;
            stopAfterEvolution = true;
          } else if (std::strcmp(argv[i], "--stages") == 0) {
            ok = ReadNumber(argv[i + 1], 1000, &stagesBudgetMs) && stagesBudgetMs > 0;
          } else {
            ok = false;
          }
          i += 2;
        }
        if ((stopAfterEvolution || stagesBudgetMs != 0) && level != 2) ok = false;
        if (!ok || !StartGeneration(&generation, world, generatorData)) {
          result = ok ? 1 : Usage(argv[0]);
        } else {
          const std::vector<uint64_t> addresses =
              generation->SampleAddresses(SystemAddress(10477373803ull), static_cast<uint32_t>(count));
          if (stagesBudgetMs != 0) {
            out = BenchStages(*generation, addresses, static_cast<float>(stagesBudgetMs) / 1000.0f);
          } else {
            out = stopAfterEvolution
                      ? BenchEvolution(*generation, addresses)
                      : generation->Bench(addresses, static_cast<uint32_t>(level), static_cast<uint32_t>(threads));
          }
        }
      } else if (command == "name" && i + 1 < argc) {
        dump.Name(argv[i + 1], &out);
        i += 2;
      } else {
        result = Usage(argv[0]);
      }
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  ResourceArena::Stop();
  return result;
}
