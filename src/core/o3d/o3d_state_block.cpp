/*
 * Captures a device context's pending state into a pooled, counted block and writes it to a
 * context later. Capture takes a reference on each object it stores and the destructor gives the
 * same references back, so a block keeps its objects alive until it dies. Apply only reads the
 * block, so one block can serve several contexts. Objects, viewport and blend factor go through
 * the context's setters, while the stencil reference, spare bytes and scissor are written to its
 * fields directly.
 */
#include "src/core/o3d/o3d_state_block.h"

#include <algorithm>

#include "src/core/o3d/o3d_block_pool.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"

namespace {

// The pool is never deleted, so a block released while static objects are being destroyed can
// still return its storage.
o3dBlockPool<sizeof(o3dStateBlock)>& StateBlockPool() {
  static auto* pool = new o3dBlockPool<sizeof(o3dStateBlock)>;
  return *pool;
}

template <typename T>
T* Held(T* object) {
  if (object != nullptr) object->AddRef();
  return object;
}

template <typename T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

uint32_t Channel(float value) {
  const float scaled = std::clamp(value, 0.0f, 1.0f) * 255.0f;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

void o3dStateBlock::operator delete(void* p) { StateBlockPool().Give(p); }

o3dStateBlock::~o3dStateBlock() {
  for (auto& stage : textures_) {
    for (o3dTextureBinding*& t : stage) {
      // Bindings are counted through their own pair of calls, matching AddBindingRef in Capture,
      // so Drop must not be used here.
      if (t != nullptr) t->ReleaseBindingRef();
      t = nullptr;
    }
  }
  Drop(rasterizerState_);
  Drop(depthStencilState_);
  Drop(blendState_);
  Drop(shaders_[0]);
  Drop(shaders_[1]);
  for (o3dSurface*& s : colourTargets_) Drop(s);
  Drop(depthStencil_);
}

o3dStateBlock* o3dStateBlock::Capture(const o3dDeviceContext& context) {
  void* storage = StateBlockPool().Take();
  if (storage == nullptr) return nullptr;
  o3dStateBlock* block = new (storage) o3dStateBlock;
  std::copy(context.scissor_, context.scissor_ + 4, block->scissor_);
  const float* f = context.blendFactor_;
  // Packed as 0xAARRGGBB from an array in red, green, blue, alpha order: {1, 0.5, 0, 1} gives
  // 0xFFFF7F00.
  block->blendFactor_ = Channel(f[3]) << 24 | Channel(f[0]) << 16 | Channel(f[1]) << 8 | Channel(f[2]);
  block->stencilRef_ = context.stencilRef_;
  block->spareStateA_ = context.spareStateA_;
  block->spareStateB_ = context.spareStateB_;
  block->scissorEnabled_ = context.scissorEnabled_;
  block->viewport_ = context.viewport_;
  block->rasterizerState_ = Held(context.rasterizerState_);
  block->depthStencilState_ = Held(context.depthStencilState_);
  block->blendState_ = Held(context.blendState_);
  // Slots past the device's limit are not read and stay null from the member initialisers, which
  // lets the destructor walk the whole arrays.
  const uint32_t slots[2] = {std::min(context.caps_->vertexTextureSlots, o3dDeviceContext::kTextureSlots),
                             std::min(context.caps_->pixelTextureSlots, o3dDeviceContext::kTextureSlots)};
  for (int stage = 0; stage < 2; ++stage) {
    block->shaders_[stage] = Held(context.shaders_[stage]);
    for (uint32_t i = 0; i < slots[stage]; ++i) {
      o3dTextureBinding* t = context.textures_[stage][i];
      if (t != nullptr) t->AddBindingRef();
      block->textures_[stage][i] = t;
    }
  }
  const uint32_t targets = std::min(context.caps_->maxRenderTargets, o3dDeviceContext::kTargets);
  for (uint32_t j = 0; j < targets; ++j) block->colourTargets_[j] = Held(context.colourTargets_[j]);
  block->depthStencil_ = Held(context.depthStencil_);
  return block;
}

void o3dStateBlock::Apply(o3dDeviceContext& context, const o3dStateBlock* block) {
  if (block == nullptr) return;
  context.SetBlendFactor(block->blendFactor_);
  if (block->stencilRef_ != context.stencilRef_) {
    // The reference goes out with the depth-stencil state at the next draw.
    context.stencilRef_ = block->stencilRef_;
    context.stateFlags_ |= o3dDeviceContext::kDepthStencil;
  }
  context.spareStateA_ = block->spareStateA_;
  context.spareStateB_ = block->spareStateB_;
  context.SetRasterizerState(block->rasterizerState_);
  context.SetBlendState(block->blendState_);
  context.SetDepthStencilState(block->depthStencilState_);
  context.SetVertexShader(block->shaders_[0]);
  context.SetPixelShader(block->shaders_[1]);
  // All slots are passed on, null ones included, not just those the capture filled.
  for (int stage = 0; stage < 2; ++stage) {
    for (uint32_t i = 0; i < o3dDeviceContext::kTextureSlots; ++i) {
      context.SetTexture(stage, i, block->textures_[stage][i]);
    }
  }
  context.SetDepthStencil(block->depthStencil_);
  const uint32_t targets = std::min(context.caps_->maxRenderTargets, o3dDeviceContext::kTargets);
  for (uint32_t j = 0; j < targets; ++j) context.SetRenderTarget(j, block->colourTargets_[j]);
  context.SetViewport(&block->viewport_);
  std::copy(block->scissor_, block->scissor_ + 4, context.scissor_);
  context.scissorEnabled_ = block->scissorEnabled_;
  // The scissor fields are written without a setter, so the flag is raised by hand, here without
  // comparing old and new values.
  context.targetFlags_ |= o3dDeviceContext::kScissor;
}
