// map_kernels: what the map's stand-in kernels share: reading a run of
// registers from constant buffer 0 (the given defaults when the buffer is
// missing or too short), the identity matrix those defaults start from,
// the draw's transform that the render context keeps in the per-draw
// registers for the kernels of the map's render items, the camera's axes
// in a transform, and putting one effect's vertex and pixel kernels in
// place or taking them away.
//
// Threads: the kernels' (reads only); registration as sd3d_kernels.h says.
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_kernels.h"

namespace map_kernels {

inline constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// count floats from byte offset of constant buffer 0 into out, or the
// count floats of fallback when the buffer does not hold them all.
void Load(const sd3d::KernelInputs& inputs, uint32_t offset, uint32_t count, const float* fallback, float* out);

// The draw's world x view-projection as the render context stores it in
// registers 4-7 of the shared buffer (constant buffer 1; register 4 + j
// column j), into the rows the kernels use (a point p goes to clip space as
// p.x m[0..3] + p.y m[4..7] + p.z m[8..11] + m[12..15]); the identity when
// the buffer does not hold them.
void LoadDrawTransform(const sd3d::KernelInputs& inputs, float m[16]);

// The camera's right and up axes (unit length) of a transform in those
// rows: the parts of its x and y columns across its w column (the view
// direction of a perspective projection), or the columns themselves when
// the w column has no direction (a parallel projection); (1, 0, 0) and
// (0, 1, 0) when a column has no length.
void CameraAxes(const float m[16], float right[3], float up[3]);

void Register(const char* name, sd3d::VertexKernel vertex, sd3d::PixelKernel pixel);
void Unregister(const char* name);

}  // namespace map_kernels
