// The environment filters by kind, as a capture's graphics level names
// them: 0 the hybrid spherical-harmonics filter, 1 and 3 the reference
// filter, 2 and 4 the importance-sampled filter; none above 4, and none
// without a device or an effect system to draw with.
//
// Threads: the rendering thread (the filters' constructors draw).
#pragma once

#include <cstdint>

#include "engine/postfx/envmap_capture.h"
#include "engine/postfx/importance_envmap_filter.h"
#include "engine/renderer/builtin_effect.h"

namespace HighDynamicRange {

// The filter of `kind` for the size entry, drawing with `tools`, owned by
// the caller; `lookup` gives the importance filter its lighting table.
EnvmapFilter* MakeEnvmapFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools,
                               EnvmapTextureLookup lookup = nullptr);

}  // namespace HighDynamicRange
