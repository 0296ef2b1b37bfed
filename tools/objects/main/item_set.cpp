// itemset <sources folder> <resource root>: compiles every item set source
// of the folder into its overlays under the resource root.
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/objects/item_set_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: itemset <sources folder> <resource root>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  // Models' collision data is built in the resource arena.
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "itemset: the resource arena could not be started\n");
    FrameworkFinalShutDown();
    return 1;
  }
  bool ok;
  {
    // Everything made on the engine heaps goes before the final shutdown.
    std::string error;
    std::vector<std::string> written;
    ok = CompileItemSetFolder(argv[1], argv[2], &written, &error);
    if (!ok) std::fprintf(stderr, "itemset: %s\n", error.c_str());
  }
  ResourceArena::Stop();
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
