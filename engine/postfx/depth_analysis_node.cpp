/*
 * Shrinks a view's depth on the GPU to a tiny level of (minimum, maximum) pairs and turns that
 * level into a near and far distance some frames later. Construction creates the level targets,
 * the CPU-readable slots and, if the device can, one event query per slot. In each frame
 * OnFrameBegin clears the flags, Render passes the input depth to RenderDepth, which draws the
 * chain, and OnFrameEnd scans the older slot and then copies the new last level into the write
 * slot. The flags carry the frame's state from drawing to OnFrameEnd, and readback_ supplies the
 * slot indices that slots_ and queries_ share.
 */
#include "engine/postfx/depth_analysis_node.h"

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_query.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

using HighDynamicRange::DepthLevel;
using HighDynamicRange::DepthReadback;

constexpr uint32_t kLockRead = 1;
constexpr uint32_t kEventQuery = 0;
// Init adds ports until there are three, so that index 2, kDepthInput, exists when Render asks for
// its texture.
constexpr uint32_t kDepthInputs = 3;

// Not an owning pointer. A newer node overwrites it, and destroying that node leaves null even if
// an older one is still alive.
DepthAnalysisNode* g_current = nullptr;

}  // namespace

// The slot count is held to at least 1, the same rule readback_ applies to its own count, so that
// its indices fit slots_. A count of 0 or -2 gives one slot, a count of 3 gives three.
DepthAnalysisNode::DepthAnalysisNode(RenderPipeline* owner, uint32_t width, uint32_t height, int32_t readBackCount,
                                     int32_t holeFillLevel)
    : RenderNode(owner), holeFillLevel_(holeFillLevel), readback_(readBackCount) {
  const PipelineDrawTools tools = DrawToolsOf(owner);
  quads_ = tools.quads;
  slots_.resize(static_cast<size_t>(readBackCount > 1 ? readBackCount : 1), nullptr);
  Init(tools.device, tools.effects, width, height);
}

DepthAnalysisNode::DepthAnalysisNode(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads, uint32_t width,
                                     uint32_t height, int32_t readBackCount, int32_t holeFillLevel)
    : RenderNode(nullptr), quads_(quads), holeFillLevel_(holeFillLevel), readback_(readBackCount) {
  slots_.resize(static_cast<size_t>(readBackCount > 1 ? readBackCount : 1), nullptr);
  Init(device, effects, width, height);
}

DepthAnalysisNode::~DepthAnalysisNode() {
  if (g_current == this) g_current = nullptr;
  for (o3dQuery* q : queries_) q->Release();
  for (o3dTexture* t : slots_) {
    if (t != nullptr) t->Release();
  }
  // Creation results are stored unchecked in textures_ and slots_, so null entries are possible
  // and are skipped here. queries_ holds no nulls.
  for (o3dTexture* t : textures_) {
    if (t != nullptr) t->Release();
  }
  if (holeFill_ != nullptr) holeFill_->Release();
  if (effect_ != nullptr) effect_->Release();
}

DepthAnalysisNode* DepthAnalysisNode::Current() { return g_current; }

void DepthAnalysisNode::Init(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height) {
  while (inputPorts.Count() < kDepthInputs) AddInputPort();
  SetClearValues(0, 0, 1.0f, 0, false);
  g_current = this;
  effects_ = effects;
  // The passes' kernels with the effect that names them (again: the same).
  HighDynamicRange::RegisterDepthKernels();
  effect_ =
      LoadBuiltinEffect(effects, kEffectName, kParamNames, kParams, params_, kTechniqueNames, kTechniques, techniques_);
  // Leaving here keeps levels_ and textures_ empty, which RenderDepth reports to Decide as having
  // no levels.
  if (device == nullptr || effect_ == nullptr) return;
  levels_ = HighDynamicRange::DepthLevels(width, height, holeFillLevel_);
  for (const DepthLevel& level : levels_) {
    // The last level has the same 32-bit float format as the slots, so that a plain surface copy
    // can move it and ScanDepthLevel can read the locked bytes as float pairs.
    const uint32_t format = level.last ? o3dFormat_R32G32f_In32 : o3dFormat_R16G16f_In16;
    textures_.push_back(device->CreateTexture(format, level.width, level.height, 1, kO3dTextureRenderTarget));
    if (level.holeFill) {
      holeFill_ = device->CreateTexture(o3dFormat_R16G16f_In16, level.width, level.height, 1, kO3dTextureRenderTarget);
    }
    if (level.last) {
      for (o3dTexture*& slot : slots_) {
        slot = device->CreateTexture(o3dFormat_R32G32f_In32, level.width, level.height, 1, kO3dTextureCpuRead);
      }
    }
  }
  // Queries are all or nothing: if one cannot be made, those already made are released and the
  // list is emptied. ReadQuery can therefore take an empty list as "no queries" and otherwise
  // index it by slot.
  for (size_t i = 0; i < slots_.size(); ++i) {
    o3dQuery* query = device->CreateQuery(kEventQuery);
    if (query == nullptr || query->GetD3D() == nullptr) {
      if (query != nullptr) query->Release();
      for (o3dQuery* q : queries_) q->Release();
      queries_.clear();
      break;
    }
    queries_.push_back(query);
  }
}

bool DepthAnalysisNode::GetDepthRange(float* nearest, float* farthest) const {
  *nearest = result_.valid ? result_.nearest : 0.0f;
  *farthest = result_.valid ? result_.farthest : 0.0f;
  return result_.valid;
}

void DepthAnalysisNode::SetCamera(const RenderCamera& camera) { farPlane_ = camera.farDistance; }

void DepthAnalysisNode::OnFrameBegin() { rendered_ = readingBack_ = holeFilled_ = false; }

// Translates the read slot's query into the state Decide works with. The index is tested before
// use because it starts negative: with three slots it begins at -2, so the first two rendered
// frames have no slot to read and get kFailed.
DepthReadback::Query DepthAnalysisNode::ReadQuery() const {
  if (queries_.empty()) return DepthReadback::Query::kNone;
  if (readback_.ReadIndex() < 0) return DepthReadback::Query::kFailed;
  uint32_t done = 0;
  switch (queries_[static_cast<size_t>(readback_.ReadIndex())]->ReadResult(&done, sizeof(done), false)) {
    case 0:
      return DepthReadback::Query::kFinished;
    case 1:
      return DepthReadback::Query::kPending;
    default:
      return DepthReadback::Query::kFailed;
  }
}

void DepthAnalysisNode::Render(oFragmentPipelineThreadManager*) {
  // A node built without a pipeline leaves here; its user calls RenderDepth directly.
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depthStencil = nullptr;
  runner->BeginAndGetTarget(this, &depthStencil);
  RenderDepth(InputTexture(kDepthInput), depthStencil);
}

bool DepthAnalysisNode::Draw(o3dTexture* target, uint32_t technique, o3dSurface* depthStencil, bool clear) {
  // A technique the effect lacks keeps index -1 and draws nothing.
  if (techniques_[technique] < 0) return false;
  o3dSurface* surface = target != nullptr ? target->GetSurface(0, 0) : nullptr;
  if (surface == nullptr) return false;
  // The clear colour is the no-depth marker, so a texel that the pass does not write counts as
  // having no depth instead of as distance 0.
  const BuiltinPassDepth depth{depthStencil, clear ? kClear : nullptr};
  const bool applied = DrawBuiltinPass(effects_, effect_, techniques_[technique], quads_, surface, &depth);
  surface->Release();
  return applied;
}

// Draws the whole chain, or nothing if Decide holds the frame back. In that case rendered_ stays
// false, OnFrameEnd does nothing and the slot indices stay put, so the same slot is asked about
// again in the next frame.
void DepthAnalysisNode::RenderDepth(o3dTexture* depth, o3dSurface* depthStencil) {
  const DepthReadback::Decision decision = readback_.Decide(!textures_.empty(), depth != nullptr, ReadQuery());
  if (!decision.render) return;
  rendered_ = true;
  readingBack_ = decision.readBack;
  // Sets a parameter if the effect has it; a missing one is passed over.
  auto set = [&](Param p, auto apply) {
    if (params_[p] != nullptr) apply(params_[p]);
  };
  set(kParamDepthTexture, [&](const o3dxEffectParam* p) { effect_->SetTexture(p, depth); });
  set(kParamDepthScaler, [&](const o3dxEffectParam* p) { effect_->SetFloat(p, 1.0f / farPlane_); });
  set(kParamFarClipEnabled, [&](const o3dxEffectParam* p) { effect_->SetInt(p, farClipEnabled ? 1 : 0); });
  set(kParamStencilEnabled, [&](const o3dxEffectParam* p) { effect_->SetInt(p, stencilEnabled ? 1 : 0); });
  set(kParamStencilRef, [&](const o3dxEffectParam* p) { effect_->SetInt(p, stencilRef); });
  Draw(textures_[0], kFirstPass, depthStencil, true);
  for (size_t c = 1; c < textures_.size(); ++c) {
    // The level after the hole-filled one must read the filled copy, not the raw target that still
    // has the holes. holeFilled_ tells which one the previous step left behind.
    o3dTexture* source = holeFilled_ ? holeFill_ : textures_[c - 1];
    if (source == nullptr) break;
    const float w = static_cast<float>(source->Width()), h = static_cast<float>(source->Height());
    // Half a source texel to each side. For a source 8 texels wide, the first output texel has its
    // centre at 0.125; adding and subtracting 0.0625 gives 0.1875 and 0.0625, the centres of
    // source texels 1 and 0.
    const float reduce[4] = {0.5f / w, 0.5f / h, -0.5f / w, -0.5f / h};
    set(kParamDepthTexture, [&](const o3dxEffectParam* p) { effect_->SetTexture(p, source); });
    set(kParamTextureOffset, [&](const o3dxEffectParam* p) { effect_->SetBytes(p, reduce, sizeof(reduce)); });
    Draw(textures_[c], kDownSample, nullptr, false);
    if (levels_[c].holeFill && holeFill_ != nullptr) {
      const float lw = static_cast<float>(levels_[c].width), lh = static_cast<float>(levels_[c].height);
      // Two texels of this level in each direction: 0.03125 for a width of 64. The last two
      // components are zero because hole filling uses just the first two.
      const float fill[4] = {2.0f / lw, 2.0f / lh, 0.0f, 0.0f};
      set(kParamDepthTexture, [&](const o3dxEffectParam* p) { effect_->SetTexture(p, textures_[c]); });
      set(kParamTextureOffset, [&](const o3dxEffectParam* p) { effect_->SetBytes(p, fill, sizeof(fill)); });
      // The fill needs a target of its own because the level it repairs is bound as its input, and
      // a texture cannot be read and drawn to in one pass.
      Draw(holeFill_, kHoleFill, nullptr, false);
      holeFilled_ = true;
    } else {
      holeFilled_ = false;
    }
  }
}

// The order matters. The scan comes before the copy because with a single slot both indices are 0,
// and copying first would replace the older data about to be read. Advance comes last so that the
// copy and the query use the same write index.
void DepthAnalysisNode::OnFrameEnd() {
  if (!rendered_) return;
  if (readingBack_ && readback_.ReadIndex() >= 0) {
    o3dTexture* slot = slots_[static_cast<size_t>(readback_.ReadIndex())];
    o3dSurface* surface = slot != nullptr ? slot->GetSurface(0, 0) : nullptr;
    if (surface != nullptr) {
      const o3dLockedRect locked = surface->Lock(nullptr, kLockRead);
      if (locked.bits != nullptr) {
        HighDynamicRange::ScanDepthLevel(static_cast<const float*>(locked.bits), slot->Width(), slot->Height(),
                                         locked.pitch, farPlane_, &result_);
        surface->Unlock();
      }
      surface->Release();
    }
  }
  // The last level, or the hole-fill target when the last level drawn was
  // the hole-filled one.
  o3dTexture* last = holeFilled_ ? holeFill_ : textures_.back();
  // The write index needs no sign test, unlike the read index, because it starts at 0.
  o3dTexture* slot = slots_[static_cast<size_t>(readback_.WriteIndex())];
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dSurface* from = last != nullptr ? last->GetSurface(0, 0) : nullptr;
  o3dSurface* to = slot != nullptr ? slot->GetSurface(0, 0) : nullptr;
  if (context != nullptr && from != nullptr && to != nullptr) context->CopySurface(from, nullptr, to, nullptr);
  if (from != nullptr) from->Release();
  if (to != nullptr) to->Release();
  // Ended after the copy is issued, so that a finished query means the GPU has also completed the
  // copy and the slot can be locked without waiting.
  if (context != nullptr && !queries_.empty()) {
    context->EndQuery(queries_[static_cast<size_t>(readback_.WriteIndex())]);
  }
  readback_.Advance();
}
