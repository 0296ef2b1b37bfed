// standin_models <description> <overlay base>: builds the stand-in model
// sets of the description (data/standin/models/StandInModels.xml) and writes
// them as one pack, base + ".ovl". Exit code 0 on success.
#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_models/standin_models.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: standin_models <description> <overlay base>\n");
    return 2;
  }
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  int result = 0;
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "standin_models: the resource arena could not be started\n");
    result = 1;
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ignored);
    std::string error;
    if (!standin_models::WriteStandInModels(argv[1], argv[2], &error)) {
      std::fprintf(stderr, "standin_models: %s\n", error.c_str());
      result = 1;
    }
    ResourceArena::Stop();
  }
  FrameworkFinalShutDown();
  return result;
}
