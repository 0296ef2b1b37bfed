// systemrender: one star system of the stand-in galaxy through the
// in-flight scene on a recording device: per body its kind, name, render
// object (or "none") and phase bits, a planet's override, mapping choices
// and 52-slot block, a star's appearance; then the anchor flies out and
// each frame-of-reference shift is printed; "--path cluster" holds the
// viewer still inside a cluster and prints its cells a frame;
// "--path cluster-flight" flies it down through the cluster's centre;
// "--path approach" flies from 50 AU to 400 km over Earth (the first
// planet when there is none) and prints a frame's bodies as the recording
// device drew them; with it alone "--star-png" writes the star pictures of
// its star texture generator (the tool's "StarTexGen" set) and
// "--body-png" the planets' generated surface textures.
//
//   systemrender <Sol|name|address> [--frames n] [--at <body> <radii>]
//                [--step <metres>] [--standin <galaxy source folder>]
//                [--data <generator data folder>] [--celestial <folder>]
//                [--base <base overlay without .ovl>] [--ring-png <folder>] [--star-png <folder>]
//                [--body-png <folder>]
//                [--path saturn-ring|cluster|cluster-flight|approach] [--cells <cell model overlay without .ovl>]
//                [--models <model pack without .ovl>] [--items <item set root>]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/systemrender/system_render.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s <Sol|name|address> [--frames n] [--at <body> <radii>] [--step <metres>] "
               "[--standin <folder>] [--data <folder>] [--celestial <folder>] [--base <overlay>] "
               "[--ring-png <folder>] [--star-png <folder>] [--body-png <folder>] [--path "
               "saturn-ring|cluster|cluster-flight|approach] "
               "[--cells <cell model overlay>] "
               "[--models <model pack>] [--items <item set root>]\n",
               program);
  return 2;
}

bool ReadUnsigned(const char* text, unsigned long limit, uint32_t* value) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || n > limit) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool ReadPositive(const char* text, double* value) {
  char* end = nullptr;
  const double d = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(d > 0.0) || d > 1e12) return false;
  *value = d;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  systemrender::SystemRenderOptions options;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.celestialSource = STANDIN_CELESTIAL_SOURCE;
  options.baseOverlay = STANDIN_BASE_OVERLAY;
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.starTexGenOverlay = STANDIN_STARTEXGEN_OVERLAY;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool more = i + 1 < argc;
    if (std::strcmp(arg, "--frames") == 0 && more) {
      if (!ReadUnsigned(argv[++i], 100000, &options.frames)) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--at") == 0 && i + 2 < argc) {
      options.at = true;
      if (!ReadUnsigned(argv[i + 1], 511, &options.atBody) || !ReadPositive(argv[i + 2], &options.atRadii)) {
        return Usage(argv[0]);
      }
      i += 2;
    } else if (std::strcmp(arg, "--step") == 0 && more) {
      if (!ReadPositive(argv[++i], &options.step)) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--standin") == 0 && more) {
      options.galaxySource = argv[++i];
    } else if (std::strcmp(arg, "--data") == 0 && more) {
      options.generatorData = argv[++i];
    } else if (std::strcmp(arg, "--celestial") == 0 && more) {
      options.celestialSource = argv[++i];
    } else if (std::strcmp(arg, "--base") == 0 && more) {
      options.baseOverlay = argv[++i];
    } else if (std::strcmp(arg, "--path") == 0 && more) {
      options.path = argv[++i];
      if (options.path != "saturn-ring" && options.path != "cluster" && options.path != "cluster-flight" &&
          options.path != "approach") {
        return Usage(argv[0]);
      }
    } else if (std::strcmp(arg, "--cells") == 0 && more) {
      options.cellModels = argv[++i];
    } else if (std::strcmp(arg, "--items") == 0 && more) {
      options.itemsRoot = argv[++i];
    } else if (std::strcmp(arg, "--models") == 0 && more) {
      options.modelsPack = argv[++i];
    } else if (std::strcmp(arg, "--star-png") == 0 && more) {
      options.starPictures = argv[++i];
    } else if (std::strcmp(arg, "--body-png") == 0 && more) {
      options.bodyPictures = argv[++i];
    } else if (std::strcmp(arg, "--ring-png") == 0 && more) {
      options.ringPictures = argv[++i];
    } else if (arg[0] != '-' && !named) {
      options.system = arg;
      named = true;
    } else {
      return Usage(argv[0]);
    }
  }
  if (!named) return Usage(argv[0]);

  FrameworkEarlySetUp();
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "systemrender: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  std::string out, error;
  const bool ok = systemrender::RunSystemRender(options, &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  ResourceArena::Stop();
  if (!ok) {
    std::fprintf(stderr, "systemrender: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
