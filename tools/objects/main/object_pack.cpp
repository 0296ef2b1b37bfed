// objectpack [--like <source.xml>]... <source.xml>... <output base>:
// compiles one or more object sources into "<output base>.ovl"; the like
// sources' prototypes may be named by a prototype's "like", and are not
// written.
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/objects/object_pack_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: objectpack [--like <source.xml>]... <source.xml>... <output base>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  bool ok;
  {
    // Everything allocated here goes before the framework does.
    std::string error;
    std::vector<std::string> sources, likes;
    for (int i = 1; i < argc - 1; ++i) {
      if (std::string(argv[i]) == "--like" && i + 2 < argc)
        likes.push_back(argv[++i]);
      else
        sources.push_back(argv[i]);
    }
    ok = !sources.empty() && CompileObjectPackFiles(sources, argv[argc - 1], &error, likes);
    if (sources.empty()) error = "no source";
    if (!ok) std::fprintf(stderr, "objectpack: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
