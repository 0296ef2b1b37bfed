/*
 * Holds the frame scope and the two helpers that the environment filters share for memory
 * accounting and for reading kernel constants.
 */
#include "engine/postfx/envmap_filter_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

// tools_ is a reference, so the tools must outlive this object.
EnvmapFilterFrame::EnvmapFilterFrame(const PipelineDrawTools& tools) : tools_(tools) {
  if (tools_.device != nullptr) tools_.device->BeginFrame();
  if (tools_.effects != nullptr) tools_.effects->BeginUse();
}

// Undoes the constructor in reverse; transient buffers are released while the device's frame is
// still open.
EnvmapFilterFrame::~EnvmapFilterFrame() {
  if (tools_.effects != nullptr) tools_.effects->EndUse();
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->ReleaseTransientBuffers();
  if (tools_.device != nullptr) tools_.device->EndFrame();
}

uint64_t TextureChainBytes(const o3dTexture* t) {
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < t->Levels(); ++level) {
    // A side shifted down to 0 counts as 1, so 8x2 goes on as 4x1, 2x1, 1x1.
    bytes +=
        o3dSurfaceSize(t->Format(), std::max(1u, t->Width() >> level), std::max(1u, t->Height() >> level)) * t->Faces();
  }
  return bytes;
}

void EnvmapKernelRegister(const sd3d::KernelInputs& inputs, uint32_t reg, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  if (bytes == nullptr || size <= 16 * reg) return;
  // With size 40 and reg 2, 8 bytes are copied and out[2] and out[3] stay zero.
  std::memcpy(out, bytes + 16 * reg, std::min<uint32_t>(16, size - 16 * reg));
}

}  // namespace HighDynamicRange
