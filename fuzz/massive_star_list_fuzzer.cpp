// libFuzzer target for the "MassiveStarList" data: a list that reads gives
// one star record per list record with the words in their places; a
// refused list appends nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/galaxymap/massive_star_list.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<MassiveStarRecord> stars(1);
  std::string error;
  if (!massive_stars::ReadList(data, size, stars, &error)) {
    if (stars.size() != 1 || error.empty()) std::abort();
    return 0;
  }
  uint32_t count;
  std::memcpy(&count, data, 4);
  if (stars.size() != 1 + size_t{count}) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    MassiveStarListRecord in;
    std::memcpy(&in, data + 4 + size_t{i} * 32, 32);
    const MassiveStarRecord& out = stars[1 + i];
    if (std::memcmp(out.position, in.position, 12) != 0 || std::memcmp(out.values, in.values, 12) != 0 ||
        std::memcmp(&out.brightness[0], &in.brightness, 4) != 0 ||
        std::memcmp(&out.pointParameter[0], &in.pointParameter, 4) != 0 || out.values[3] != 0) {
      std::abort();
    }
  }
  return 0;
}
