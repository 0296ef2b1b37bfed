/*
 * Draws a source texture into the node's target, with the quad's corners worked out from both
 * sizes. Render begins the target and applies the effect, then either draws the triangle and stops
 * or goes on through StepClears and ScaledCopyExtent to the quad. The setters just store values
 * for the next Render.
 */
#include "game/radar/scaled_copy_node.h"

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"

// Clip space is 2 units wide, hence the factor 2 on the pixel offset. A 960 wide source on a 1920
// wide target, unstretched with scale 1 and offset 96, has extent 0.5 and shift 0.1, so it runs
// from -0.4 to 0.6.
ScaledCopyQuad ScaledCopyExtent(int32_t stretch, const float sourceSize[2], const float targetSize[2],
                                const float scale[4], const float pixelOffset[4]) {
  ScaledCopyQuad quad{};
  for (int i = 0; i < 2; ++i) {
    const bool sized = targetSize[i] > 0.0f;
    const float extent = stretch == 1 || !sized ? 1.0f : sourceSize[i] / targetSize[i];
    const float shift = sized ? 2.0f * pixelOffset[i] / targetSize[i] : 0.0f;
    quad.min[i] = -extent * scale[i] + shift;
    quad.max[i] = extent * scale[i] + shift;
  }
  return quad;
}

ScaledCopyNode::ScaledCopyNode(RenderPipeline* owner) : RenderNode(owner) {
  while (inputPorts.Count() <= kSourcePort) AddInputPort();
  const char* const names[] = {kSourceParam};
  effect_ = LoadBuiltinEffect(DrawToolsOf(owner).effects, kEffectName, names, 1, &source_);
}

ScaledCopyNode::~ScaledCopyNode() { ReleaseBuiltinEffect(effect_, &source_, 1); }

// Setting the same value again forces nothing. A switch to the triangle leaves the force pending,
// because that path doesn't reach StepClears; the next quad draw uses it up.
void ScaledCopyNode::SetFullScreenTriangle(bool on) {
  if (on != fullScreenTriangle_) force_ = true;
  fullScreenTriangle_ = on;
}

void ScaledCopyNode::SetScale(const float scale[4]) {
  for (int i = 0; i < 4; ++i) scale_[i] = scale[i];
}

void ScaledCopyNode::SetPixelOffset(const float offset[4]) {
  for (int i = 0; i < 4; ++i) pixelOffset_[i] = offset[i];
}

// On a change the countdown goes to 3, and this call and the next two return true, leaving 2, 1
// and 0; the fourth returns false. A change in between starts again at 3. The stored sizes begin
// at zero, so the first real size counts as a change.
bool ScaledCopyNode::StepClears(const float sourceSize[2], const float targetSize[2]) {
  const bool changed = sourceSize[0] != lastSource_[0] || sourceSize[1] != lastSource_[1] ||
                       targetSize[0] != lastTarget_[0] || targetSize[1] != lastTarget_[1];
  if (force_ || changed) {
    lastSource_[0] = sourceSize[0];
    lastSource_[1] = sourceSize[1];
    lastTarget_[0] = targetSize[0];
    lastTarget_[1] = targetSize[1];
    force_ = false;
    clearCountdown_ = kClearFrames;
  }
  if (clearCountdown_ <= 0) return false;
  --clearCountdown_;
  return true;
}

void ScaledCopyNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  // The target is begun before the inputs are checked, so this happens even when nothing is then
  // drawn.
  o3dSurface* target = runner->BeginAndGetTarget(this, &depth);
  o3dTexture* source = InputTexture(kSourcePort);
  QuadRenderer* quads = DrawToolsOf(pipeline).quads;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (effect_ == nullptr || source == nullptr || quads == nullptr || context == nullptr) return;
  effect_values::WriteTexture(effect_, source_, source);
  effect_->SetTechnique(0);
  if (!effect_->Apply()) return;
  if (fullScreenTriangle_) {
    quads->DrawFullScreenTriangle(false, false);
    return;
  }
  const float sourceSize[2] = {static_cast<float>(source->Width()), static_cast<float>(source->Height())};
  const float targetSize[2] = {target != nullptr ? static_cast<float>(target->Width()) : 0.0f,
                               target != nullptr ? static_cast<float>(target->Height()) : 0.0f};
  // The clear has to come before the quad, or it would wipe the copy. It blackens the border that
  // a quad smaller than the target leaves uncovered.
  if (StepClears(sourceSize, targetSize)) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->ClearTargets(0xFF, black, 1.0f, 0);  // colour only
  }
  const ScaledCopyQuad quad = ScaledCopyExtent(stretch_, sourceSize, targetSize, scale_, pixelOffset_);
  quads->DrawQuad(oVector4(quad.min[0], quad.min[1], 0.0f, 1.0f), oVector4(quad.max[0], quad.max[1], 0.0f, 1.0f),
                  oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f));
}
