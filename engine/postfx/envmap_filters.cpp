/*
 * Turns a filter kind into a newly allocated filter, once it is known that there is a device and
 * an effect system to draw with.
 */
#include "engine/postfx/envmap_filters.h"

#include "engine/postfx/reference_envmap_filter.h"
#include "engine/postfx/sh_envmap_filter.h"

namespace HighDynamicRange {

namespace {
// The first number the graphics manager gives the hybrid filter.
constexpr uint32_t kSHFilterNumber = 1024;
}  // namespace

EnvmapFilter* MakeEnvmapFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools,
                               EnvmapTextureLookup lookup) {
  if (tools.device == nullptr || tools.effects == nullptr) return nullptr;
  switch (kind) {
    case 0:
      return new SHEnvmapFilter(tools, kSHFilterNumber, size.edge);
    case 1:
    case 3:
      return new ReferenceEnvmapFilter(tools);
    case 2:
    case 4:
      // These kinds alone use size.mips and lookup; the others ignore both.
      return new ImportanceEnvmapFilter(tools, size.edge, size.mips, lookup);
    default:
      return nullptr;
  }
}

}  // namespace HighDynamicRange
