// lightview [--frames N] <base pack> <items root> <effects archive>: the
// stand-in location's lighting on the recording device along a camera path
// past the stand-in child (light_view.h), reported every 0.5 s. Exit code 0 on
// success, 1 when the run fails, 2 on wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/core/app/static_registration.h"
#include "src/core/memory/early_setup.h"
#include "tools/lightview/light_view.h"

namespace {

int Run(int argc, char** argv) {
  LightViewOptions options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long frames = std::strtoul(argv[++i], &end, 10);
      if (*end != 0 || frames == 0 || frames > 100000) {
        std::fprintf(stderr, "lightview: --frames needs a count from 1 to 100000\n");
        return 2;
      }
      options.frames = static_cast<uint32_t>(frames);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 3) {
    std::fprintf(stderr, "usage: lightview [--frames N] <base pack> <items root> <effects archive>\n");
    return 2;
  }
  options.basePack = rest[0];
  options.items = rest[1];
  options.effectsArchive = rest[2];
  std::string out, error;
  const bool ran = RunLightView(options, &out, &error);
  std::fputs(out.c_str(), stdout);
  if (!ran) {
    std::fprintf(stderr, "lightview: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
