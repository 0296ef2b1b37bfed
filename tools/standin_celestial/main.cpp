// standin_celestial: builds the stand-in celestial look data ("StandInCelestial")
// from data/standin/celestial/ into the planet overrides, planet mapping and
// star resource overlays under a root folder; with --cells, the ring cell
// models' overlay under the start-up set's root instead.
//   standin_celestial <source folder> <output root>
//   standin_celestial --cells <source folder> <start-up root>
//   standin_celestial --seeds <source folder> <fuzz corpus folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/standin_celestial/celestial_records.h"

int main(int argc, char** argv) {
  const bool seeds = argc == 4 && std::strcmp(argv[1], "--seeds") == 0;
  const bool cells = argc == 4 && std::strcmp(argv[1], "--cells") == 0;
  if (argc != 3 && !seeds && !cells) {
    std::fprintf(stderr, "usage: %s [--seeds|--cells] <source folder> <output root>\n", argv[0]);
    return 2;
  }
  const char* source = argv[seeds || cells ? 2 : 1];
  const char* output = argv[seeds || cells ? 3 : 2];
  standin_celestial::CelestialSources sources;
  std::string error;
  if (!standin_celestial::ReadSources(source, &sources, &error) ||
      !(seeds   ? standin_celestial::WriteFuzzSeeds(sources, output, &error)
        : cells ? standin_celestial::WriteCellModels(sources, output, &error)
                : standin_celestial::WriteOverlays(sources, output, &error))) {
    std::fprintf(stderr, "standin_celestial: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
