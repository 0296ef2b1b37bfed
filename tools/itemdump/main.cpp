// itemdump [resource root]: the item database over the root's item overlays
// (the stand-in item set when no root is given) as text on standard output.
#include <cstdio>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/early_setup.h"
#include "src/core/resource/resource_system.h"
#include "tools/itemdump/item_dump.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: itemdump [resource root]\n");
    return 2;
  }
  FrameworkEarlySetUp();
  bool ok = false;
  if (oFileSystem::StartUp(true) && ResourceSystem::Init(256)) {
    std::string out, error;
    oStringA root;
    NormalisePath(root, oStringA(argc == 2 ? argv[1] : STANDIN_ITEMS_DATA));
    ok = DumpItems(root, &out, &error);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!ok) std::fprintf(stderr, "itemdump: %s\n", error.c_str());
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  } else {
    std::fprintf(stderr, "itemdump: the resource system does not start\n");
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
