// Cinematic lighting data over arbitrary block bytes: the reader must refuse
// any header, list or point name that leaves the block, and everything it
// accepts must be readable.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/cameras/cinematic_lighting_data.h"

namespace {

uint64_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  // The block starts at offset 16 of a span whose offset 0 stands for null;
  // the first word of the input names the header's slot.
  uint32_t slot;
  std::memcpy(&slot, data, 4);
  std::vector<uint8_t> span(size + 16, 0);
  std::memcpy(span.data() + 16, data, size);
  const CinematicBlock block{span.data(), 16, static_cast<uint32_t>(size)};
  CinematicLighting lighting;
  oStringA error;
  if (!ReadCinematicLighting(block, slot, &lighting, &error)) return 0;
  uint64_t sum = 0;
  for (const DescribedLightEntry& light : lighting.described) {
    sum += Length(light.point);
    for (uint32_t i = 0; i < CinematicLighting::kDescriptionBytes; ++i) sum += light.description[i];
  }
  for (const CinematicPointLightEntry& light : lighting.points) sum += Length(light.point) + (light.flag ? 1 : 0);
  for (const CinematicSpotLightEntry& light : lighting.spots) sum += Length(light.point);
  return sum == 0xFFFFFFFFFFFFull ? 1 : 0;
}
