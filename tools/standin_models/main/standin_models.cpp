// standin_models <description> <overlay base> [<animations>]: builds the
// stand-in model sets of the description (data/standin/models/
// StandInModels.xml), and the stand-in animations of a hull
// (StandInHullAnims.xml) when given, and writes them as one pack,
// base + ".ovl".
// standin_models --seeds <description> <corpus folder>: writes the sets as
// seeds of the model set fuzz targets instead. Exit code 0 on success.
#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_models/standin_models.h"

int main(int argc, char** argv) {
  const bool seeds = argc == 4 && std::string(argv[1]) == "--seeds";
  if (argc != 3 && argc != 4 && !seeds) {
    std::fprintf(stderr,
                 "usage: standin_models [--seeds] <description> <overlay base | corpus folder> [<animations>]\n");
    return 2;
  }
  const char* description = argv[seeds ? 2 : 1];
  const char* target = argv[seeds ? 3 : 2];
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  int result = 0;
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "standin_models: the resource arena could not be started\n");
    result = 1;
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
    std::string error;
    const bool ok =
        seeds ? standin_models::WriteStandInModelSeeds(description, target, &error)
              : standin_models::WriteStandInModels(description, target, &error, argc == 4 ? argv[3] : std::string());
    if (!ok) {
      std::fprintf(stderr, "standin_models: %s\n", error.c_str());
      result = 1;
    }
    ResourceArena::Stop();
  }
  FrameworkFinalShutDown();
  return result;
}
