/*
 * Draws the FXAA, MLAA and SMAA passes and owns the textures they need. A binding loads one effect
 * and maps parameter and technique numbers to handles; a node sets values through it and asks it
 * to draw. Each Render begins the node's pass to get the output surface, then hands the input
 * texture and that surface to the RenderFxaa, RenderMlaa or RenderSmaa step. MLAA and SMAA keep
 * intermediate targets of the node's size, which must exist before anything is drawn and are
 * rebuilt when the size changes. Failed creation shows up as a null pointer that the draw steps
 * test, so a node then leaves its output undrawn.
 */
#include "engine/postfx/antialiasing_nodes.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/postfx/antialiasing.h"
#include "engine/postfx/fxaa.h"
#include "engine/postfx/smaa_kernels.h"
#include "engine/postfx/smaa_tables.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"

namespace {

// The source is read from input 2, so a node needs at least three ports.
constexpr uint32_t kInputs = 3;

}  // namespace

AntiAliasEffectParams::AntiAliasEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads,
                                             const char* effectName, const char* const* paramNames, uint32_t paramCount,
                                             const char* const* techniqueNames, uint32_t techniqueCount)
    : device_(device), effects_(effects), quads_(quads) {
  // Fills the fixed arrays of the base, which hold 17 parameters and 4 techniques. SMAA uses all
  // of both, so one more entry there needs larger arrays first.
  effect_ = LoadBuiltinEffect(effects, effectName, paramNames, paramCount, params_, techniqueNames, techniqueCount,
                              techniques_);
}

AntiAliasEffectParams::~AntiAliasEffectParams() { ReleaseBuiltinEffect(effect_, params_, kMaxParams); }

// Like the other setters, does nothing when the index is out of range or the effect lacks the
// parameter. A caller can thus set every value without asking which ones the effect has.
void AntiAliasEffectParams::SetTexture(uint32_t param, o3dTexture* texture) const {
  if (const o3dxEffectParam* p = Param(param)) effect_->SetTexture(p, texture);
}

void AntiAliasEffectParams::SetFloat(uint32_t param, float value) const {
  if (const o3dxEffectParam* p = Param(param)) effect_->SetFloat(p, value);
}

// The count is in floats and the effect takes bytes: 4 floats are passed as 16 bytes.
void AntiAliasEffectParams::SetFloats(uint32_t param, const float* values, uint32_t count) const {
  if (const o3dxEffectParam* p = Param(param)) effect_->SetBytes(p, values, 4 * count);
}

void AntiAliasEffectParams::SetInt(uint32_t param, int32_t value) const {
  if (const o3dxEffectParam* p = Param(param)) effect_->SetInt(p, value);
}

// Binds the surfaces just for the clear and unbinds both afterwards, so the target is free to be
// read as a texture by a later pass. Returns false, with nothing bound, when the thread has no
// current context or there is no target.
bool AntiAliasEffectParams::Clear(o3dSurface* target, o3dSurface* depth, const float* colour) const {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || target == nullptr) return false;
  context->SetRenderTarget(0, target);
  context->SetDepthStencil(depth);
  context->ClearTargets(1, colour, 1.0f, 0);
  context->SetDepthStencil(nullptr);
  context->SetRenderTarget(0, nullptr);
  return true;
}

bool AntiAliasEffectParams::Draw(uint32_t technique, o3dSurface* target, o3dSurface* depth,
                                 const float* clearColour) const {
  // A technique the effect lacks has index -1, so the draw is refused here and the target keeps
  // its contents.
  if (effect_ == nullptr || Technique(technique) < 0) return false;
  // Lives on the stack and is passed by address, so it only has to last for the call below. A null
  // clear colour means the target is not cleared.
  const BuiltinPassDepth pass{depth, clearColour};
  return DrawBuiltinPass(effects_, effect_, Technique(technique), quads_, target, &pass);
}

FXAAEffectParams::FXAAEffectParams(oFragmentRenderManager* manager)
    : FXAAEffectParams(DrawToolsOf(manager).device, DrawToolsOf(manager).effects, DrawToolsOf(manager).quads) {}

FXAAEffectParams::FXAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads)
    : AntiAliasEffectParams(device, effects, quads, kEffectName, kParamNames, kParams, kTechniqueNames, kTechniques) {
  // The kernel the technique "FXAA" names (again: the same one).
  HighDynamicRange::RegisterFxaaKernels();
}

MLAAEffectParams::MLAAEffectParams(oFragmentRenderManager* manager)
    : MLAAEffectParams(DrawToolsOf(manager).device, DrawToolsOf(manager).effects, DrawToolsOf(manager).quads) {}

MLAAEffectParams::MLAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads)
    : AntiAliasEffectParams(device, effects, quads, kEffectName, kParamNames, kParams, kTechniqueNames, kTechniques) {}

SMAAEffectParams::SMAAEffectParams(oFragmentRenderManager* manager)
    : SMAAEffectParams(DrawToolsOf(manager).device, DrawToolsOf(manager).effects, DrawToolsOf(manager).quads) {}

SMAAEffectParams::SMAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads)
    : AntiAliasEffectParams(device, effects, quads, kEffectName, kParamNames, kParams, kTechniqueNames, kTechniques) {
  namespace smaa = HighDynamicRange::smaa;
  // Runs before the device test, so the kernels are registered even when no tables can be made.
  HighDynamicRange::RegisterSmaaKernels();
  if (device == nullptr) return;
  area_ = MakeTable(o3dFormat_R8G8un_In8, smaa::kAreaWidth, smaa::kAreaHeight, smaa::AreaTable().data(),
                    smaa::kAreaPitch, "SMAA area");
  // One byte per texel, so the row size in bytes equals the width. The area table has two channels
  // and passes its own pitch.
  search_ = MakeTable(o3dFormat_R8un_In8, smaa::kSearchWidth, smaa::kSearchHeight, smaa::SearchTable().data(),
                      smaa::kSearchWidth, "SMAA search");
}

// The tables belong to the binding; either may be null, without a device or after a failed
// creation. The base destructor releases the effect after this.
SMAAEffectParams::~SMAAEffectParams() {
  if (area_ != nullptr) area_->Release();
  if (search_ != nullptr) search_->Release();
}

bool SMAAEffectParams::FillTexture(o3dTexture* texture, const uint8_t* bytes, uint32_t rowBytes, uint32_t rows) {
  o3dSurface* s = texture != nullptr ? texture->GetSurface(0, 0) : nullptr;
  if (s == nullptr) return false;
  const o3dLockedRect r = s->Lock(nullptr, 3);
  // A pitch shorter than a row would make the copy run from one row into the next, so it counts as
  // a failed lock.
  const bool locked = r.bits != nullptr && r.pitch >= rowBytes;
  if (locked) {
    // Source rows are tightly packed but locked rows may be padded, hence one copy per row. With
    // 64-byte rows and a pitch of 256, row 2 is read from byte 128 and written at byte 512.
    // Widening y to size_t first keeps the offsets from wrapping at 32 bits where size_t is wider.
    for (uint32_t y = 0; y < rows; ++y) {
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch, bytes + size_t{y} * rowBytes, rowBytes);
    }
  }
  // Tests the pointer and not the locked flag: a lock whose pitch was too short still has to be
  // undone.
  if (r.bits != nullptr) s->Unlock();
  s->Release();
  return locked;
}

// The caller owns the returned texture and must release it. Null means that creation failed.
// Device() must not be null here; the constructor has already tested it.
o3dTexture* SMAAEffectParams::MakeTable(uint32_t format, uint32_t width, uint32_t height, const uint8_t* bytes,
                                        uint32_t rowBytes, const char* name) {
  o3dTexture* t = Device()->CreateTexture(format, width, height, 1, 0, name);
  // A texture that cannot be locked stays unfilled; the binding goes on.
  if (t != nullptr) FillTexture(t, bytes, rowBytes, height);
  return t;
}

FXAAEffectNode::FXAAEffectNode(RenderPipeline* owner)
    : FXAAEffectNode(owner, DrawToolsOf(owner).device, DrawToolsOf(owner).effects, DrawToolsOf(owner).quads) {}

// Allocation does not throw: on failure the binding is null, which RenderFxaa tests before
// drawing. The loop adds only the ports the base has not already made.
FXAAEffectNode::FXAAEffectNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads)
    : RenderNode(owner), binding_(new (std::nothrow) FXAAEffectParams(device, effects, quads)) {
  while (inputPorts.Count() < kInputs) AddInputPort();
}

FXAAEffectNode::~FXAAEffectNode() { delete binding_; }

// The pass has to begin first, since that is what yields the output surface. The depth surface
// handed back is not used by the FXAA draws.
void FXAAEffectNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  o3dSurface* output = runner->BeginAndGetTarget(this, &depth);
  RenderFxaa(InputTexture(kSourceInput), output);
}

// Expects the pass to have begun. The size given to the shader is that of the source texture, not
// of the output. Neither draw passes a clear colour, so the second adds to what the first wrote.
void FXAAEffectNode::RenderFxaa(o3dTexture* source, o3dSurface* output) {
  if (binding_ == nullptr || binding_->Effect() == nullptr || source == nullptr || output == nullptr) return;
  binding_->SetTexture(FXAAEffectParams::kColourTexture, source);
  binding_->SetFloat(FXAAEffectParams::kTextureWidth, static_cast<float>(source->Width()));
  binding_->SetFloat(FXAAEffectParams::kTextureHeight, static_cast<float>(source->Height()));
  binding_->SetInt(FXAAEffectParams::kReadMask, FXAAEffectParams::kReadMaskValue);
  // The stencilled-out pixels keep the source; the rest are smoothed.
  binding_->Draw(FXAAEffectParams::kFxaaStencilledOut, output, nullptr);
  binding_->Draw(FXAAEffectParams::kFxaa, output, nullptr);
}

MLAAEffectNode::MLAAEffectNode(RenderPipeline* owner, MLAAEffectParams* binding, uint32_t width, uint32_t height)
    : RenderNode(owner), binding_(binding) {
  while (inputPorts.Count() < kInputs) AddInputPort();
  // The pipeline gives the node a depth-stencil of its own.
  SetSecondaryFlag(true);
  // Needs binding_, which supplies the device; without one the node is built but has no edge
  // targets and draws nothing.
  MakeEdgeTargets(width, height);
}

MLAAEffectNode::~MLAAEffectNode() { ReleaseEdgeTargets(); }

// Each pointer is set to null after its release and the stored size returns to 0, so this can be
// called repeatedly, as the rebuild and the destructor do. The surfaces go before the textures
// they came from.
void MLAAEffectNode::ReleaseEdgeTargets() {
  for (o3dSurface** s : {&edgeSurfaceA_, &edgeSurfaceB_}) {
    if (*s != nullptr) (*s)->Release();
    *s = nullptr;
  }
  for (o3dTexture** t : {&edgeTextureA_, &edgeTextureB_}) {
    if (*t != nullptr) (*t)->Release();
    *t = nullptr;
  }
  edgeWidth_ = edgeHeight_ = 0;
}

void MLAAEffectNode::MakeEdgeTargets(uint32_t width, uint32_t height) {
  ReleaseEdgeTargets();
  o3dDevice* device = binding_ != nullptr ? binding_->Device() : nullptr;
  if (device == nullptr || width == 0 || height == 0) return;
  // The size is stored before creation, so it records what was asked for, not what succeeded.
  // Either texture or surface may still be null afterwards.
  edgeWidth_ = width;
  edgeHeight_ = height;
  edgeTextureA_ =
      device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, kO3dTextureRenderTarget, "MLAA edges A");
  edgeTextureB_ =
      device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, kO3dTextureRenderTarget, "MLAA edges B");
  edgeSurfaceA_ = edgeTextureA_ != nullptr ? edgeTextureA_->GetSurface(0, 0) : nullptr;
  edgeSurfaceB_ = edgeTextureB_ != nullptr ? edgeTextureB_->GetSurface(0, 0) : nullptr;
}

// Texture and surface must swap together. If only one did, a pass could read the same texture it
// is drawing into.
void MLAAEffectNode::Exchange() {
  std::swap(edgeTextureA_, edgeTextureB_);
  std::swap(edgeSurfaceA_, edgeSurfaceB_);
}

void MLAAEffectNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  RenderNode::SetTargetSize(width, height, format, sampleCount);
  // Skips the rebuild for an unchanged size. Format and sample count play no part, because the
  // edge targets have a fixed format. A size of 0 by 100 differs from the stored 0 by 0, so it
  // goes on to release, and nothing new is made.
  if (width == edgeWidth_ && height == edgeHeight_) return;
  MakeEdgeTargets(width, height);
}

void MLAAEffectNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  o3dSurface* output = runner->BeginAndGetTarget(this, &depth);
  RenderMlaa(InputTexture(kSourceInput), output, depth);
}

// Draws the sequence from MlaaDraws by alternating between two edge targets. A is the one written
// next and B holds the newest edges; every edge pass writes A and then calls Exchange. With
// stepCount 2 and targets X and Y, detection writes X, propagation reads X and writes Y, and the
// final pass reads Y. One exchange happens per step, so an odd count leaves A and B swapped for
// the next frame, which does not matter because detection starts again from the source.
void MLAAEffectNode::RenderMlaa(o3dTexture* source, o3dSurface* output, o3dSurface* depth) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || binding_ == nullptr || binding_->Effect() == nullptr || source == nullptr ||
      output == nullptr || edgeSurfaceA_ == nullptr || edgeSurfaceB_ == nullptr) {
    return;
  }
  binding_->SetFloat(MLAAEffectParams::kEdgeThreshold, edgeThreshold);
  // Pixels the last pass leaves alone keep the source's colour.
  if (o3dSurface* from = source->GetSurface(0, 0)) {
    context->CopySurface(from, nullptr, output, nullptr);
    from->Release();
  }
  const float clear[4] = {kEdgeClear, kEdgeClear, kEdgeClear, kEdgeClear};
  // The texel size must match the texture the pass steps across, so it is set again for each draw:
  // 100 by 50 gives 0.01 and 0.02.
  auto texelSize = [&](const o3dTexture* t) {
    const float size[2] = {1.0f / static_cast<float>(t->Width()), 1.0f / static_cast<float>(t->Height())};
    binding_->SetFloats(MLAAEffectParams::kTexelSize, size, 2);
  };
  for (const HighDynamicRange::MlaaDraw& draw : HighDynamicRange::MlaaDraws(stepCount)) {
    switch (draw.technique) {
      case HighDynamicRange::kEdgeDetect:
        binding_->SetTexture(MLAAEffectParams::kColourTexture, source);
        texelSize(source);
        binding_->Draw(MLAAEffectParams::kEdgeDetect, edgeSurfaceA_, depth, clear);
        Exchange();
        break;
      case HighDynamicRange::kPropagate:
        // B must be read after the last exchange, which is why the edge texture is bound inside
        // the loop and not once before it.
        binding_->SetTexture(MLAAEffectParams::kEdgeTexture, edgeTextureB_);
        texelSize(edgeTextureB_);
        binding_->SetInt(MLAAEffectParams::kStepSize, draw.stepSize);
        binding_->Draw(MLAAEffectParams::kPropagate, edgeSurfaceA_, depth, clear);
        Exchange();
        break;
      // Reached by the last draw of the sequence, the one marked as going into the output.
      default:
        binding_->SetTexture(MLAAEffectParams::kColourTexture, source);
        binding_->SetTexture(MLAAEffectParams::kEdgeTexture, edgeTextureB_);
        texelSize(source);
        binding_->SetInt(MLAAEffectParams::kStepSize, draw.stepSize);
        // No clear colour here: clearing would wipe the source copied into the output above, and
        // would also reset the depth and stencil left by the edge passes.
        binding_->Draw(MLAAEffectParams::kPropagateAndMlaa, output, depth);
        break;
    }
  }
}

SMAAEffectNode::SMAAEffectNode(RenderPipeline* owner, SMAAEffectParams* binding, uint32_t width, uint32_t height)
    : RenderNode(owner), binding_(binding) {
  while (inputPorts.Count() < kInputs) AddInputPort();
  SetClearValues(0, 0, 1.0f, 0, false);
  SetActive(true);
  // Unlike the MLAA node, this one does not ask for a depth-stencil of its own.
  SetSecondaryFlag(false);
  MakeInternalTargets(width, height);
}

SMAAEffectNode::~SMAAEffectNode() { ReleaseInternalTargets(); }

void SMAAEffectNode::ReleaseInternalTargets() {
  for (o3dSurface** s : {&edgeSurface_, &weightSurface_}) {
    if (*s != nullptr) (*s)->Release();
    *s = nullptr;
  }
  for (o3dTexture** t : {&edgeTexture_, &weightTexture_}) {
    if (*t != nullptr) (*t)->Release();
    *t = nullptr;
  }
  width_ = height_ = 0;
}

// Drops the old targets before testing the new size, so a zero width or height leaves the node
// with none. The edge target has two channels and the weight target four.
void SMAAEffectNode::MakeInternalTargets(uint32_t width, uint32_t height) {
  ReleaseInternalTargets();
  o3dDevice* device = binding_ != nullptr ? binding_->Device() : nullptr;
  if (device == nullptr || width == 0 || height == 0) return;
  width_ = width;
  height_ = height;
  edgeTexture_ = device->CreateTexture(o3dFormat_R8G8un_In8, width, height, 1, kO3dTextureRenderTarget, "SMAA edges");
  weightTexture_ =
      device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, kO3dTextureRenderTarget, "SMAA weights");
  edgeSurface_ = edgeTexture_ != nullptr ? edgeTexture_->GetSurface(0, 0) : nullptr;
  weightSurface_ = weightTexture_ != nullptr ? weightTexture_->GetSurface(0, 0) : nullptr;
}

void SMAAEffectNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  RenderNode::SetTargetSize(width, height, format, sampleCount);
  // Keeps the targets when the size is unchanged; the base has already taken the new format and
  // sample count.
  if (width == width_ && height == height_) return;
  MakeInternalTargets(width, height);
}

void SMAAEffectNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  o3dSurface* output = runner->BeginAndGetTarget(this, &depth);
  RenderSmaa(InputTexture(kSourceInput), output, depth);
}

// Sets every shared parameter once, then walks the stages of the current mode. The binding is
// shared between nodes, so nothing set by an earlier draw can be relied on and all values are
// written again each time.
void SMAAEffectNode::RenderSmaa(o3dTexture* source, o3dSurface* output, o3dSurface* depth) {
  if (binding_ == nullptr || binding_->Effect() == nullptr || source == nullptr || output == nullptr ||
      edgeSurface_ == nullptr || weightSurface_ == nullptr) {
    return;
  }
  using P = SMAAEffectParams;
  // Uses the node's size, not the source's. It cannot be zero here, since the surfaces tested
  // above are only made for a non-zero size.
  const HighDynamicRange::SmaaConstants c = HighDynamicRange::MakeSmaaConstants(width_, height_, settings);
  binding_->SetTexture(P::kColourTexture, source);
  binding_->SetTexture(P::kAreaTexture, binding_->AreaTexture());
  binding_->SetTexture(P::kSearchTexture, binding_->SearchTexture());
  binding_->SetFloats(P::kRtMetrics, c.rtMetrics, 4);
  binding_->SetFloats(P::kBlendingOffset, c.blendingOffset, 4);
  binding_->SetFloats(P::kSearchStep, c.searchStep, 4);
  // Relies on the four diagonal parameters being consecutive in ParamId: i = 3 must land on
  // kDiagonalStep3.
  for (uint32_t i = 0; i < 4; ++i) binding_->SetFloats(P::kDiagonalStep0 + i, c.diagonalStep[i], 3);
  binding_->SetFloat(P::kEdgeThreshold, c.edgeThreshold);
  binding_->SetFloat(P::kContrastAdaptionFactor, c.contrastAdaptionFactor);
  binding_->SetFloats(P::kCornerRounding, c.cornerRounding, 2);
  binding_->SetInt(P::kGammaEmulation, c.gammaEmulation);
  binding_->SetInt(P::kApplyDespeckleFilter, c.applyDespeckleFilter);

  const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Mode 2 draws the edges straight into the output and mode 3 the weights, so the internal
  // targets they skip keep their old contents.
  for (const HighDynamicRange::SmaaStage& stage : HighDynamicRange::SmaaStages(settings.mode)) {
    o3dSurface* target = stage.target == HighDynamicRange::SmaaTarget::kEdges     ? edgeSurface_
                         : stage.target == HighDynamicRange::SmaaTarget::kWeights ? weightSurface_
                                                                                  : output;
    // Bound only when the stage that reads it comes up, by which time the earlier stage has drawn
    // or cleared the edges.
    if (stage.technique == HighDynamicRange::kBlendingWeight) binding_->SetTexture(P::kEdgeTexture, edgeTexture_);
    if (stage.technique == HighDynamicRange::kNeighborhoodBlending) {
      binding_->SetTexture(P::kBlendingWeightTexture, weightTexture_);
    }
    if (!stage.draw) {
      // Mode 1 comes here for its first stage: the edges are set to 0 and not detected, so the
      // weight stage that follows finds none.
      binding_->Clear(target, depth, black);
    } else {
      // The stage's technique is passed on as the binding's index without translation.
      // SmaaTechnique and SMAAEffectParams::TechniqueId must therefore keep the same order;
      // kBlendingWeight, for example, is 2 in both.
      binding_->Draw(stage.technique, target, depth, stage.clear ? black : nullptr);
    }
  }
}
