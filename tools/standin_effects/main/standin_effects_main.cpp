// Writes the renderer's built-in effect images as a C++ source and the
// stand-in effects archive: standin_effects <source.cpp> <Effects.arc>.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/standin_effects/standin_effects.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: standin_effects <source.cpp> <Effects.arc>\n");
    return 2;
  }
  std::string error;
  if (!standin_effects::WriteImageSource(argv[1], &error)) {
    std::fprintf(stderr, "standin_effects: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> archive;
  if (!standin_effects::BuildArchive(&archive, &error)) {
    std::fprintf(stderr, "standin_effects: %s\n", error.c_str());
    return 1;
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "standin_effects: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
