// objectpack <source.xml> <output base>: compiles an object source into
// "<output base>.ovl".
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/objects/object_pack_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: objectpack <source.xml> <output base>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  std::string error;
  const bool ok = CompileObjectPackFile(argv[1], argv[2], &error);
  if (!ok) std::fprintf(stderr, "objectpack: %s: %s\n", argv[1], error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
