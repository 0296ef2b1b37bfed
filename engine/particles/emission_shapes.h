// Emission kernels: for each EmitterShape, the function that gives an
// emitter's new particles their start positions and directions. The spawns
// of one step are spread along the path the emitter travelled during the
// step, with the shape parameters interpolated over the same span.
//
// Threads: kernels run in the advance jobs; they keep no state and draw
// from the global vector random generator.
#pragma once

#include <cstdint>

#include "engine/particles/particle_effect.h"

struct SpawnSample {
  float position[3];
  float direction[3];
};
static_assert(sizeof(SpawnSample) == 24);

enum class EmitterShape : int32_t {
  kPoint = 0,
  kCone = 1,
  kRectangle = 2,
  kBox = 3,
  kSphere = 4,
  kEllipsoid = 5,
  kGrid = 6,
  kRing = 7,
  kArc = 8,
  kLine = 9,
  kDisc = 10,
  kPlanarRectangle = 11,
  kPolygon = 12,
};

// now, prev: the emitter's position (plus offset) at the end of this and of
// the previous step; q its orientation (x, y, z, w); n samples (at most 32;
// 0 writes nothing); prevParams, curParams the shape parameters p0..p7 of
// the previous and this step; scale the shape scale.
using EmissionKernel = void (*)(const float now[3], const float prev[3], const float q[4], SpawnSample* out, uint32_t n,
                                const EmitterDesc& desc, const float prevParams[8], const float curParams[8],
                                const float scale[3]);

// The kernel of a shape value: Point for 0 and for any value outside 1-12.
EmissionKernel EmissionKernelFor(int32_t shape);
