// particleview [--frames N] [--check] [--png file] [--calls] [--scale s]...
//              <overlay.ovl> <effects archive> <effect>...: plays the named effects of a
// particle overlay on the recording device and prints every frame's
// statistics, instances and decoded quads (particle_view.h); each --scale
// gives the next effect its uniform rendering scale.
// particleview --scene <object> [--frames N] [--param frame:name=value]...
//              <base.ovl> <particles.ovl> <effects archive>: plays a stand-in
// object with its particle activities in an object world and prints every
// frame's machine and activity states, the bits taken from its handles and
// the fired waves (RunParticleScene); each --param writes a value into the
// object's parameter table before that frame.
// particleview --weapons <trail|weapon|decal|vfx> [--frames N] [--png file]:
// plays one of the weapon scenes (weapon_scenes.h) and prints a line per
// frame; --png plots the trail or decal scene's last frame into the file. Exit
// code 0 on success, 1 when the run or a check fails, 2 on wrong arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/app/static_registration.h"
#include "src/core/memory/early_setup.h"
#include "tools/particleview/particle_view.h"
#include "tools/particleview/weapon_scenes.h"

namespace {

// "frame:name=value", frame from 1.
bool ReadParameter(const std::string& text, ParticleSceneOptions::Parameter* out) {
  const size_t colon = text.find(':'), equals = text.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon + 2 || equals + 1 >= text.size()) {
    return false;
  }
  char* end = nullptr;
  const unsigned long frame = std::strtoul(text.c_str(), &end, 10);
  if (end != text.c_str() + colon || frame == 0 || frame > 100000) return false;
  const float value = std::strtof(text.c_str() + equals + 1, &end);
  if (*end != 0 || !std::isfinite(value)) return false;
  out->frame = static_cast<uint32_t>(frame);
  out->name = text.substr(colon + 1, equals - colon - 1);
  out->value = value;
  return true;
}

int RunScene(int argc, char** argv) {
  ParticleSceneOptions options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--scene" || a == "--frames" || a == "--param") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (a == "--scene") {
        options.object = value;
      } else if (a == "--param") {
        ParticleSceneOptions::Parameter parameter;
        if (!ReadParameter(value, &parameter)) {
          std::fprintf(stderr, "particleview: --param needs frame:name=value (frame from 1, a finite value)\n");
          return 2;
        }
        options.parameters.push_back(parameter);
      } else {
        char* end = nullptr;
        const unsigned long frames = std::strtoul(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != 0 || frames == 0 || frames > 100000) {
          std::fprintf(stderr, "particleview: --frames needs a count from 1 to 100000\n");
          return 2;
        }
        options.frames = static_cast<uint32_t>(frames);
      }
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 3 || options.object.empty()) {
    std::fprintf(stderr,
                 "usage: particleview --scene <object> [--frames N] [--param frame:name=value]... <base.ovl> "
                 "<particles.ovl> <effects archive>\n");
    return 2;
  }
  options.basePack = rest[0];
  options.particlesOverlay = rest[1];
  options.effectsArchive = rest[2];
  std::string out, error;
  const bool ok = RunParticleScene(options, &out, &error);
  // The objects' global hub lists come from an engine heap: given back
  // before the memory system ends.
  ReleaseGlobalHubLists();
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "particleview: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int RunWeapons(int argc, char** argv) {
  WeaponSceneOptions options;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--weapons") options.scene = argv[++i];
    if (a == "--frames") options.frames = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    if (a == "--png") options.png = argv[++i];
  }
  std::string out, error;
  if (options.scene.empty() || options.frames == 0) {
    std::fprintf(stderr, "usage: particleview --weapons <trail|weapon|decal|vfx> [--frames N] [--png file]\n");
    return 2;
  }
  if (!RunWeaponScene(options, &out, &error)) {
    std::fprintf(stderr, "particleview: %s\n", error.c_str());
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scene") == 0) return RunScene(argc, argv);
    if (std::strcmp(argv[i], "--weapons") == 0) return RunWeapons(argc, argv);
  }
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
