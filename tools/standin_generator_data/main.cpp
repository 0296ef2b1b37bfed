// The stand-in generator data tool: standin_generator_data <source folder> <output root>.
#include <cstdio>
#include <string>

#include "tools/standin_generator_data/standin_sources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <output root>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!standin::WriteGeneratorData(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "standin_generator_data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
