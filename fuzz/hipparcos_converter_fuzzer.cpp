// Fuzzes the Hipparcos converter over all its inputs at once: the input is
// cut into the three zone files, the spectral types, the parallax errors,
// the cross-identifications and the names by a table of seven 16-bit
// lengths at its start (the last part takes the rest).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/standin_galaxy/hipparcos_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  standin::BuildGalaxyTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14 || size > (1u << 20)) return 0;
  size_t lengths[7];
  for (int i = 0; i < 7; ++i) lengths[i] = size_t{data[2 * i]} | size_t{data[2 * i + 1]} << 8;
  size_t at = 14;
  auto take = [&](size_t wanted, bool rest) {
    const size_t n = rest ? size - at : std::min(wanted, size - at);
    const uint8_t* begin = data + at;
    at += n;
    return std::string(reinterpret_cast<const char*>(begin), n);
  };
  standin::HipparcosSources sources;
  for (int i = 0; i < 3; ++i) {
    const std::string bytes = take(lengths[i], false);
    sources.zoneFiles[i].assign(bytes.begin(), bytes.end());
  }
  sources.spectralTypes = take(lengths[3], false);
  sources.parallaxErrors = take(lengths[4], false);
  sources.crossIds = take(lengths[5], false);
  sources.names = take(lengths[6], true);
  std::vector<standin::CatalogueStar> stars;
  standin::HipparcosReport report;
  std::string error;
  standin::ConvertHipparcos(sources, &stars, &report, &error);
  return 0;
}
