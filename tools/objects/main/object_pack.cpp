// objectpack <source.xml>... <output base>: compiles one or more object
// sources into "<output base>.ovl".
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/objects/object_pack_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: objectpack <source.xml>... <output base>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  bool ok;
  {
    // Everything allocated here goes before the framework does.
    std::string error;
    const std::vector<std::string> sources(argv + 1, argv + argc - 1);
    ok = CompileObjectPackFiles(sources, argv[argc - 1], &error);
    if (!ok) std::fprintf(stderr, "objectpack: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
