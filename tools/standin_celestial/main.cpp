// standin_celestial: builds the stand-in celestial look data ("StandInCelestial")
// from data/standin/celestial/ into the planet overrides, planet mapping and
// star resource overlays under a root folder.
//   standin_celestial <source folder> <output root>
#include <cstdio>
#include <string>

#include "tools/standin_celestial/celestial_records.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <output root>\n", argv[0]);
    return 2;
  }
  standin_celestial::CelestialSources sources;
  std::string error;
  if (!standin_celestial::ReadSources(argv[1], &sources, &error) ||
      !standin_celestial::WriteOverlays(sources, argv[2], &error)) {
    std::fprintf(stderr, "standin_celestial: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
