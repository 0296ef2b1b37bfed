// libFuzzer target for the map renderer's "GalaxyMapResources" record: a
// record that reads is written again and reads back to the same names and
// values (writing that copy gives the same bytes); a refused one leaves
// the output untouched and says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/galaxymap/galaxy_map_resources.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  GalaxyMapResourcesRecord record;
  record.names[2] = "untouched";
  std::string error;
  if (!galaxy_map_resources::Read(data, size, record, &error)) {
    if (record.names[2] != "untouched" || error.empty()) std::abort();
    return 0;
  }
  const std::vector<uint8_t> once = galaxy_map_resources::Write(record);
  GalaxyMapResourcesRecord again;
  if (!galaxy_map_resources::Read(once.data(), once.size(), again, &error)) std::abort();
  if (again.names != record.names || again.templates.size() != record.templates.size()) std::abort();
  for (size_t i = 0; i < record.templates.size(); ++i) {
    if (again.templates[i].name != record.templates[i].name) std::abort();
  }
  if (galaxy_map_resources::Write(again) != once) std::abort();
  return 0;
}
