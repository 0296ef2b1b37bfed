#include "engine/postfx/envmap_filter_frame.h"

#include <algorithm>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

EnvmapFilterFrame::EnvmapFilterFrame(const PipelineDrawTools& tools) : tools_(tools) {
  if (tools_.device != nullptr) tools_.device->BeginFrame();
  if (tools_.effects != nullptr) tools_.effects->BeginUse();
}

EnvmapFilterFrame::~EnvmapFilterFrame() {
  if (tools_.effects != nullptr) tools_.effects->EndUse();
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->ReleaseTransientBuffers();
  if (tools_.device != nullptr) tools_.device->EndFrame();
}

uint64_t TextureChainBytes(const o3dTexture* t) {
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < t->Levels(); ++level) {
    bytes +=
        o3dSurfaceSize(t->Format(), std::max(1u, t->Width() >> level), std::max(1u, t->Height() >> level)) * t->Faces();
  }
  return bytes;
}

}  // namespace HighDynamicRange
