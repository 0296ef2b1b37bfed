// galaxymap: the galaxy map renderer over the stand-in galaxy (see
// galaxy_map_tool.h).
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/galaxymap/galaxy_map_tool.h"

// Turns the command line into options and passes them to the tool's Run, whose result becomes the
// exit code. Arguments that cannot be parsed end the program with 2, after the reason and the
// usage are printed on stderr and before the framework's early set-up has run.
int main(int argc, char** argv) {
  galaxy_map_tool::Options options;
  std::string error;
  if (!galaxy_map_tool::ParseArguments(argc, argv, &options, &error)) {
    std::fprintf(
        stderr,
        "galaxymap: %s\nusage: galaxymap --focus <name> [--size WxH] [--frames N] [--distance LY] "
        "[--records <file>]\n       galaxymap --sky --focus <name> [--size WxH] [--distance LY] [--png <file>]\n"
        "       galaxymap --system <name> [--png <file>]\n       galaxymap --orrery\n"
        "       galaxymap --ui [--script <file>] [--route <name>]\n"
        "       galaxymap --ui --trade <name> [--png <file>]\n",
        error.c_str());
    return 2;
  }
  FrameworkEarlySetUp();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return galaxy_map_tool::Run(options, stdout, stderr);
}
