// rigc <source.xml> <output base>: compiles a rig source into
// "<output base>.ovl", one "KRig" item per rig.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/rigwriter/rig_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rigc <source.xml> <output base>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  std::string error;
  const bool ok = CompileRigPackFile(argv[1], argv[2], &error);
  if (!ok) std::fprintf(stderr, "rigc: %s: %s\n", argv[1], error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
