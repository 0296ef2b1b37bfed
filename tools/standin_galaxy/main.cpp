// The stand-in galaxy tool: standin_galaxy <source folder> <output root>.
// Writes the galaxy file "StandInGalaxy" with the density model "MilkyWay".
#include <cstdio>
#include <string>

#include "tools/standin_galaxy/milky_way.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <output root>\n", argv[0]);
    return 2;
  }
  std::string error;
  standin::MilkyWayParameters parameters;
  if (!standin::ReadMilkyWayParameters(std::string(argv[1]) + "/milky_way.tsv", &parameters, &error)) {
    std::fprintf(stderr, "standin_galaxy: %s\n", error.c_str());
    return 1;
  }
  BlockBuilder block;
  const uint32_t root = standin::WriteMilkyWay(parameters, &block);
  PackWriter pack;
  pack.AddItem("MilkyWay", "Vantor Quorlan:Galaxy density map:gdm", pack.AddBlock(block), root);
  const std::string path = std::string(argv[2]) + "/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy.ovl";
  if (!pack.WriteFile(path)) {
    std::fprintf(stderr, "standin_galaxy: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
