// Cinematic descriptions over arbitrary block bytes: the checks must refuse
// anything that leaves the block, and what they accept must be walkable.
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/core/cinematic/cinematic_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  // The block starts at offset 16 of a span whose offset 0 stands for null.
  std::vector<uint8_t> span(size + 16, 0);
  std::memcpy(span.data() + 16, data, size);
  oStringA error;
  uint32_t descOffset = 16 + (data[0] & 0x3C);
  if (!ValidateCinematicDesc(span.data(), 16, static_cast<uint32_t>(size), descOffset, &error)) return 0;
  // Accepted: every record and text lies inside; walk them all by offset.
  const auto* desc = reinterpret_cast<const CinematicDesc*>(span.data() + descOffset);
  uint64_t sum = 0;
  for (uint32_t v = 0; v < desc->variantCount; ++v) {
    const auto* variant = reinterpret_cast<const CinematicVariant*>(span.data() + desc->variants.Offset()) + v;
    if (variant->name.Offset() != 0)
      sum += std::strlen(reinterpret_cast<const char*>(span.data() + variant->name.Offset()));
    for (uint32_t i = 0; i < variant->itemCount; ++i) {
      const auto* item = reinterpret_cast<const CinematicItem*>(span.data() + variant->items.Offset()) + i;
      for (uint32_t l = 0; l < item->keyListCount; ++l) {
        const auto* list = reinterpret_cast<const CinematicKeyList*>(span.data() + item->keyLists.Offset()) + l;
        for (uint32_t k = 0; k < list->keyCount; ++k) {
          const auto* key = reinterpret_cast<const CinematicKey*>(span.data() + list->keys.Offset()) + k;
          sum += static_cast<uint64_t>(key->start != 0.0f);
        }
      }
    }
  }
  return sum == 0xFFFFFFFFFFFFull ? 1 : 0;
}
