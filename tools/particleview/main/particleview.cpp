// particleview [--frames N] [--check] [--png file] [--calls] [--scale s]...
//              <overlay.ovl> <effects archive> <effect>...: plays the named effects of a
// particle overlay on the recording device and prints every frame's
// statistics, instances and decoded quads (particle_view.h); each --scale
// gives the next effect its uniform rendering scale. Exit code 0 on
// success, 1 when the run or a check fails, 2 on wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/particleview/particle_view.h"

namespace {

int Run(int argc, char** argv) {
  ParticleViewOptions options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      options.check = true;
    } else if (a == "--calls") {
      options.deviceCalls = true;
    } else if ((a == "--frames" || a == "--png" || a == "--scale") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (a == "--png") {
        options.png = value;
        continue;
      }
      if (a == "--scale") {
        char* end = nullptr;
        const float scale = std::strtof(value.c_str(), &end);
        if (end == value.c_str() || *end != 0 || !(scale > 0.0f) || scale > 1e6f) {
          std::fprintf(stderr, "particleview: --scale needs a positive number\n");
          return 2;
        }
        options.scales.push_back(scale);
        continue;
      }
      char* end = nullptr;
      const unsigned long frames = std::strtoul(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != 0 || frames == 0 || frames > 100000) {
        std::fprintf(stderr, "particleview: --frames needs a count from 1 to 100000\n");
        return 2;
      }
      options.frames = static_cast<uint32_t>(frames);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() < 3) {
    std::fprintf(stderr,
                 "usage: particleview [--frames N] [--check] [--png file] [--calls] [--scale s]... <overlay.ovl> "
                 "<effects archive> <effect>...\n");
    return 2;
  }
  options.overlay = rest[0];
  options.effectsArchive = rest[1];
  options.effects.assign(rest.begin() + 2, rest.end());
  std::string out, error;
  const bool ok = RunParticleView(options, &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "particleview: %s\n", error.c_str());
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
