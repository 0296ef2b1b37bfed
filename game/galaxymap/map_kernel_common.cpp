#include "game/galaxymap/map_kernel_common.h"

#include <cstring>
#include <utility>

namespace map_kernels {

void Load(const sd3d::KernelInputs& inputs, uint32_t offset, uint32_t count, const float* fallback, float* out) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  if (bytes != nullptr && offset + 4 * count <= size) {
    std::memcpy(out, bytes + offset, 4 * count);
  } else {
    std::memcpy(out, fallback, 4 * count);
  }
}

void Register(const char* name, sd3d::VertexKernel vertex, sd3d::PixelKernel pixel) {
  sd3d::RegisterTriangleKernel(name, std::move(vertex));
  sd3d::RegisterPixelKernel(name, std::move(pixel));
}

void Unregister(const char* name) {
  sd3d::RegisterTriangleKernel(name, nullptr);
  sd3d::RegisterPixelKernel(name, nullptr);
}

}  // namespace map_kernels
