// map_kernels: what the map's stand-in kernels share: reading a run of
// registers from constant buffer 0 (the given defaults when the buffer is
// missing or too short), the identity matrix those defaults start from,
// and putting one effect's vertex and pixel kernels in place or taking
// them away.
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

void Register(const char* name, sd3d::VertexKernel vertex, sd3d::PixelKernel pixel);
void Unregister(const char* name);

}  // namespace map_kernels
