/*
 * Draws depth of field as a chain of full-screen triangles. DepthOfFieldParams finds the effect
 * and its parameter handles once, then forwards the node's values to them; DepthOfFieldNode owns
 * the intermediate targets and fixes the order of passes. In a full frame Render writes the circle
 * of confusion into T0, blurs it through T1 to T4 so that the result ends in T3, and combines T3
 * with the colour input into the node's output. Each step sets its parameters first, then calls
 * Apply, and draws only if that answers true.
 */
#include "engine/graphics/depth_of_field.h"

#include <cmath>

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// The order must match the Parameter enum, because the constructor stores each handle under the
// index of its name.
const char* const DepthOfFieldEffectBinder::kParameterNames[kParameterCount] = {"c_colourTexture",
                                                                                "c_depthTexture",
                                                                                "c_blurSourceTexture0",
                                                                                "c_blurSourceTexture1",
                                                                                "c_combineSource0Texture",
                                                                                "c_combineSource1Texture",
                                                                                "c_combineSource2Texture",
                                                                                "g_focalPlaneDistance",
                                                                                "g_aperture",
                                                                                "g_blurDirection0",
                                                                                "g_blurDirection1",
                                                                                "g_zNear",
                                                                                "g_zFar",
                                                                                "g_lensFocalLength",
                                                                                "g_mode"};

// --- Parameter block ----------------------------------------------------------

DepthOfFieldParams::DepthOfFieldParams(RenderPipeline* pipeline) : pipeline_(pipeline) {
  oFragmentRenderManager* manager = pipeline_ != nullptr ? pipeline_->Manager() : nullptr;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage("DepthOfField");
  // Any early return here leaves effect_ null; Apply then answers false and the node skips its
  // draws.
  if (manager == nullptr || manager->shaderGlobals == nullptr || image == nullptr) return;
  effect_ = manager->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
  if (effect_ == nullptr) return;
  for (uint32_t i = 0; i < kParameterCount; ++i) params_[i] = effect_->FindParameter(kParameterNames[i], true);
}

DepthOfFieldParams::~DepthOfFieldParams() {
  if (effect_ != nullptr) effect_->Release();
}

void DepthOfFieldParams::SetTexture(Parameter parameter, o3dTexture* texture) {
  effect_values::WriteTexture(effect_, params_[parameter], texture);
}

void DepthOfFieldParams::SetFloat(Parameter parameter, float value) {
  if (effect_ != nullptr && params_[parameter] != nullptr) effect_->SetFloat(params_[parameter], value);
}

void DepthOfFieldParams::SetVector(Parameter parameter, float x, float y) {
  // The effect's vectors have four components, so z and w are filled with zero.
  effect_values::WriteVector(effect_, params_[parameter], x, y, 0.0f, 0.0f);
}

void DepthOfFieldParams::SetInt(Parameter parameter, int32_t value) {
  effect_values::WriteInt(effect_, params_[parameter], value);
}

bool DepthOfFieldParams::Apply(uint32_t pass) {
  if (effect_ == nullptr) return false;
  oFragmentRenderManager* manager = pipeline_ != nullptr ? pipeline_->Manager() : nullptr;
  if (manager != nullptr && manager->effectSystem != nullptr) {
    // The node's pass number serves as the technique index. It has to be selected before
    // effect_->Apply, or the draw would use whichever technique was current.
    manager->effectSystem->SetCurrentTechnique(static_cast<int32_t>(pass));
  }
  return effect_->Apply();
}

void DepthOfFieldParams::DrawFullScreenTriangle() {
  oFragmentRenderManager* manager = pipeline_ != nullptr ? pipeline_->Manager() : nullptr;
  if (manager != nullptr && manager->quads != nullptr) manager->quads->DrawFullScreenTriangle(false, false);
}

// --- Node -----------------------------------------------------------------------

DepthOfFieldNode::DepthOfFieldNode(RenderPipeline* owner, DepthOfFieldEffectBinder* effect)
    : RenderNode(owner), effect_(effect) {
  while (inputPorts.Count() <= kDepthInput) AddInputPort();
}

DepthOfFieldNode::~DepthOfFieldNode() {
  for (Slot& slot : slots_) ReleaseSlot(slot);
  // ReleaseSlot does not touch the memory charge, so the charges are cleared separately.
  for (int32_t i = kTargets - 1; i >= 0; --i) slots_[i].charge.Clear();
}

// Nulling the pointers after release lets this run again on an emptied slot, which happens when
// EnsureTargets meets a slot that has no texture.
void DepthOfFieldNode::ReleaseSlot(Slot& slot) {
  if (slot.surface != nullptr) slot.surface->Release();
  if (slot.depth != nullptr) slot.depth->Release();
  if (slot.texture != nullptr) slot.texture->Release();
  slot.surface = nullptr;
  slot.depth = nullptr;
  slot.texture = nullptr;
  slot.inUse = false;
}

// The default field of view of about 1.5708 has a half-angle tangent of 1, which gives 0.24 / 2 =
// 0.12; a narrower view gives a longer focal length.
float DepthOfFieldNode::LensFocalLength(float fieldOfView) { return kLensFilm / (2.0f * std::tan(fieldOfView * 0.5f)); }

o3dTexture* DepthOfFieldNode::Input(uint32_t port) const {
  if (port >= inputPorts.Count()) return nullptr;
  const RenderNodeConnection c = GetSingleInput(port);
  if (c.node == nullptr) return nullptr;
  // The depth port prefers the source node's depth texture; without one it falls through and reads
  // a colour target like the other ports.
  if (port == kDepthInput && c.node->depthTexture != nullptr) return c.node->depthTexture;
  // A key that is negative or past the last slot reads slot 0 instead of indexing outside the
  // targets.
  const uint32_t slot = c.nodeKey >= 0 && c.nodeKey < static_cast<int32_t>(RenderTargetDescription::kSlots)
                            ? static_cast<uint32_t>(c.nodeKey)
                            : 0u;
  const RenderTargetRecord& record = c.node->targets[slot];
  // The resolve texture wins when the target has one; otherwise the target's own texture is read.
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

void DepthOfFieldNode::EnsureTargets(uint32_t width, uint32_t height) {
  o3dDevice* device = pipeline != nullptr ? pipeline->Device() : nullptr;
  for (uint32_t i = 0; i < 5; ++i) {
    Slot& slot = slots_[i];
    // A slot that already has a texture of this size is kept from frame to frame. One whose
    // texture could not be created fails this test and is tried again on the next call.
    if (slot.texture != nullptr && slot.width == width && slot.height == height) continue;
    ReleaseSlot(slot);
    slot.width = width;
    slot.height = height;
    if (device == nullptr || width == 0 || height == 0) continue;
    slot.texture =
        device->CreateTexture(o3dFormat_R16G16B16A16f_In16, width, height, 1, kO3dTextureRenderTarget, "DepthOfField");
    if (slot.texture == nullptr) continue;
    slot.surface = slot.texture->GetSurface(0, 0);
    // Widening before the multiplication keeps the pixel count from wrapping at 32 bits.
    slot.charge.SetPerFormat(o3dFormat_R16G16B16A16f_In16, uint64_t{width} * height);
  }
}

void DepthOfFieldNode::BindOutputs(int32_t first, int32_t second) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr) return;
  // A negative index unbinds that target, so a pass with one output does not keep writing to an
  // earlier second one.
  context->SetRenderTarget(0, first >= 0 ? slots_[first].surface : nullptr);
  context->SetRenderTarget(1, second >= 0 ? slots_[second].surface : nullptr);
}

void DepthOfFieldNode::RunBlur(uint32_t pass, int32_t out0, int32_t out1, int32_t source0, int32_t source1, float d0x,
                               float d0y, bool twoDirections, float d1x, float d1y) {
  BindOutputs(out0, out1);
  slots_[out0].inUse = true;
  if (out1 >= 0) slots_[out1].inUse = true;
  const Slot& first = slots_[source0];
  // The size of the first source scales both directions; an unset size counts as 1 so the
  // divisions below stay finite.
  const float w = first.width != 0 ? static_cast<float>(first.width) : 1.0f;
  const float h = first.height != 0 ? static_cast<float>(first.height) : 1.0f;
  effect_->SetTexture(DepthOfFieldEffectBinder::kBlurSource0, first.texture);
  if (source1 >= 0) effect_->SetTexture(DepthOfFieldEffectBinder::kBlurSource1, slots_[source1].texture);
  // Directions arrive in pixels and become texture coordinates: a y of 2 on a source 1000 pixels
  // high is written as 0.002.
  effect_->SetVector(DepthOfFieldEffectBinder::kBlurDirection0, d0x / w, d0y / h);
  if (twoDirections) effect_->SetVector(DepthOfFieldEffectBinder::kBlurDirection1, d1x / w, d1y / h);
  if (effect_->Apply(pass)) effect_->DrawFullScreenTriangle();
  // The second output is unbound at once because a following pass reads that texture, and it
  // should not still be bound for output then.
  if (out1 >= 0) {
    if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetRenderTarget(1, nullptr);
  }
}

void DepthOfFieldNode::Render(oFragmentPipelineThreadManager*) {
  ++renders_;
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  // This overwrites whatever a caller stored in combineSelector, so modeWord alone decides the
  // combine pass.
  settings.combineSelector = settings.modeWord;
  o3dTexture* colour = Input(kColourInput);
  if (settings.modeWord == 0) {
    // The output target is begun ahead of the effect check, so that happens even when nothing can
    // be drawn.
    if (runner != nullptr) {
      o3dSurface* depth = nullptr;
      runner->BeginAndGetTarget(this, &depth);
    }
    if (effect_ == nullptr) return;
    effect_->SetTexture(DepthOfFieldEffectBinder::kColourTexture, colour);
    if (effect_->Apply(0)) effect_->DrawFullScreenTriangle();
    return;
  }
  o3dTexture* depthInput = Input(kDepthInput);
  // The intermediate targets follow the size of the depth input, not of the colour. Without a
  // depth input the size is 0 by 0, and EnsureTargets releases the old targets and makes none.
  const uint32_t width = depthInput != nullptr ? depthInput->Width() : 0;
  const uint32_t height = depthInput != nullptr ? depthInput->Height() : 0;
  EnsureTargets(width, height);
  // The intermediate passes run without a depth surface, so none left bound by earlier work stays
  // attached to them.
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetDepthStencil(nullptr);
  if (effect_ == nullptr) return;
  // Circle of confusion into T0.
  BindOutputs(0, -1);
  slots_[0].inUse = true;
  effect_->SetTexture(DepthOfFieldEffectBinder::kColourTexture, colour);
  effect_->SetTexture(DepthOfFieldEffectBinder::kDepthTexture, depthInput);
  effect_->SetInt(DepthOfFieldEffectBinder::kMode, settings.effectMode);
  effect_->SetFloat(DepthOfFieldEffectBinder::kFocalPlaneDistance, settings.focalPlaneDistance);
  effect_->SetFloat(DepthOfFieldEffectBinder::kAperture, settings.aperture);
  effect_->SetFloat(DepthOfFieldEffectBinder::kZNear, camera.nearPlane);
  effect_->SetFloat(DepthOfFieldEffectBinder::kZFar, camera.farPlane);
  effect_->SetFloat(DepthOfFieldEffectBinder::kLensFocalLength, LensFocalLength(camera.fieldOfView));
  if (effect_->Apply(1)) effect_->DrawFullScreenTriangle();
  slots_[0].inUse = false;
  const float r = settings.blurSize;
  // With the default blurSize of 0.5, c is about 0.434 and s about 0.248; the long steps are four
  // times that, so c4 is about 1.736, s4 about 0.994 and r4 is 2.
  const float c = r * std::cos(kBlurAngle);
  const float s = r * std::sin(kBlurAngle);
  const float c4 = 4.0f * c;
  const float s4 = 4.0f * s;
  const float r4 = 4.0f * r;
  // The first blur reads T0 and fills T1 and T2, using the long vertical step and one long
  // diagonal.
  RunBlur(5, 1, 2, 0, -1, 0.0f, r4, true, -c4, -s4);
  // This repeats the same two directions at a quarter of the length, from T1 and T2 into T3 and
  // T4.
  RunBlur(6, 3, 4, 1, 2, 0.0f, r, true, -c, -s);
  // T1 can be overwritten now because the pass above has already read it. Each single-direction
  // blur takes one of the two images along its own long diagonal: T3 into T1 here, T4 into T2
  // next.
  RunBlur(2, 1, -1, 3, -1, -c4, -s4, false, 0.0f, 0.0f);
  RunBlur(2, 2, -1, 4, -1, c4, -s4, false, 0.0f, 0.0f);
  // The last blur merges T1 and T2 along both short diagonals. It writes T3, whose earlier content
  // was used up two calls before, so moving this call ahead of those would destroy their input.
  RunBlur(7, 3, -1, 1, 2, -c, -s, true, c, -s);
  // Combine into the output.
  BindOutputs(-1, -1);
  // Both targets were just unbound, so T3 is no longer an output when the combine pass reads it;
  // the runner then begins the node's own output.
  if (runner != nullptr) {
    o3dSurface* depth = nullptr;
    runner->BeginAndGetTarget(this, &depth);
  }
  effect_->SetTexture(DepthOfFieldEffectBinder::kColourTexture, colour);
  effect_->SetTexture(DepthOfFieldEffectBinder::kCombineSource0, slots_[3].texture);
  // Mode word 1 combines with pass 8, and any other nonzero mode word with pass 4.
  if (effect_->Apply(settings.combineSelector == 1 ? 8 : 4)) effect_->DrawFullScreenTriangle();
  // RunBlur marks its outputs as in use and does not clear them, so the flags are reset once the
  // combine pass has read T3.
  for (Slot& slot : slots_) slot.inUse = false;
}
