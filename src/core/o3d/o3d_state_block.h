// A counted snapshot of a device context's pending state (o3dStateBlock):
// targets, viewport, scissor, blend factor, stencil reference, the two
// effect-state bytes, state objects, shaders and texture bindings, each
// object with a reference. A pass recorded on a deferred context starts by
// applying the block its pass was set up with. The blend factor is kept at
// 8 bits per channel.
//
// Threads: captured on the thread that owns the source context, applied on
// any recording thread; read-only after capture.
// Bad input: Apply of a null block does nothing; Capture answers null when
// the pool cannot grow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_device_object.h"

class o3dStateBlock final : public o3dDeviceObject {
 public:
  static o3dStateBlock* Capture(const o3dDeviceContext& context);
  static void Apply(o3dDeviceContext& context, const o3dStateBlock* block);

  uint32_t BlendFactor() const { return blendFactor_; }
  o3dSurface* ColourTarget(uint32_t slot) const {
    return slot < o3dDeviceContext::kTargets ? colourTargets_[slot] : nullptr;
  }
  o3dSurface* DepthStencil() const { return depthStencil_; }

  // Blocks live in a pool; the deleting destructor hands the storage back.
  static void operator delete(void* p);

 private:
  o3dStateBlock() = default;
  ~o3dStateBlock() override;

  uint32_t scissor_[4] = {};
  o3dViewport viewport_{};
  uint32_t blendFactor_ = 0;
  uint8_t stencilRef_ = 0, spareStateA_ = 0, spareStateB_ = 0;
  uint32_t scissorEnabled_ = 0;
  o3dTextureBinding* textures_[2][o3dDeviceContext::kTextureSlots] = {};
  o3dRasterizerState* rasterizerState_ = nullptr;
  o3dDepthStencilState* depthStencilState_ = nullptr;
  o3dBlendState* blendState_ = nullptr;
  o3dShader* shaders_[2] = {};
  o3dSurface* colourTargets_[o3dDeviceContext::kTargets] = {};
  o3dSurface* depthStencil_ = nullptr;
};
