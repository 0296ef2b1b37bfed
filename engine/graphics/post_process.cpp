#include "engine/graphics/post_process.h"

#include <new>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

PostProcessFactory* gInstalledFactory = nullptr;

template <class T, class... Args>
T* Make(Args... args) {
  return new (std::nothrow) T(args...);
}

}  // namespace

PostProcessNode::PostProcessNode(RenderPipeline* owner) : RenderNode(owner) {
  while (inputPorts.Count() <= kPictureInput) AddInputPort();
}

void PostProcessNode::Resize(uint32_t width, uint32_t height, uint32_t format) {
  width_ = width;
  height_ = height;
  format_ = format;
  ++resizes_;
  SetTargetSize(width, height, format, 0);
}

void PostProcessNode::Render(oFragmentPipelineThreadManager*) {
  ++renders_;
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  o3dSurface* target = runner->BeginAndGetTarget(this, &depth);
  o3dTexture* picture = InputTexture(kPictureInput);
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (target == nullptr || picture == nullptr || context == nullptr) return;
  o3dSurface* source = picture->GetSurface(0, 0);
  if (source == nullptr) return;
  context->CopySurface(source, nullptr, target, nullptr);
  source->Release();
}

HDREffectNode::HDREffectNode(RenderPipeline* owner, DebugDraw* debugText) : PostProcessNode(owner) {
  while (inputPorts.Count() <= kBloomInput) AddInputPort();
  stage_.SetDebugText(debugText);
  const HighDynamicRange::HdrNodeSettings defaults;
  values.keyValue = defaults.keyValue;
  values.whiteLevel = defaults.whiteLevel;
  values.displayLumScale = defaults.displayLuminanceScale;
  values.histogramSampleWidth = defaults.histogramSampleWidth;
  values.exposureThreshold = defaults.exposureThreshold;
  values.manualExposure = defaults.manualExposure;
  for (int i = 0; i < 3; ++i) values.percentiles[i] = defaults.percentiles[i];
  values.exposureType = defaults.autoExposureMode;
  values.histogramMode = defaults.histogramMode;
}

void HDREffectNode::SyncSettings() {
  HighDynamicRange::HdrNodeSettings& s = stage_.settings;
  s.keyValue = values.keyValue;
  s.whiteLevel = values.whiteLevel;
  s.displayLuminanceScale = values.displayLumScale;
  s.histogramSampleWidth = values.histogramSampleWidth;
  s.exposureThreshold = values.exposureThreshold;
  s.manualExposure = values.manualExposure;
  for (int i = 0; i < 3; ++i) s.percentiles[i] = values.percentiles[i];
  s.autoExposureMode = values.exposureType;
  s.histogramMode = values.histogramMode;
  s.filmic = values.toneCurve;
}

void HDREffectNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  PostProcessNode::SetTargetSize(width, height, format, sampleCount);
  oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr;
  if (manager == nullptr) {
    stage_.SetTargetSize(nullptr, nullptr, 0, 0, 0);
    return;
  }
  stage_.SetTargetSize(manager->Device(), manager->effectSystem, width, height, format);
}

void HDREffectNode::SetFrameTime(float seconds) {
  SyncSettings();
  stage_.SetFrameTime(seconds);
}

void HDREffectNode::SetFilmicParams(const HighDynamicRange::FilmicToneMapParams& params) {
  values.toneCurve = params;
  stage_.SetFilmicParams(params);
}

void HDREffectNode::ApplyEffectState(const HighDynamicRange::EffectState& blended, float viewGamma,
                                     o3dTexture* gradingTable) {
  values.manualExposure = blended.exposure;
  stage_.settings.colourAdjust[1] = blended.gamma + viewGamma;
  SetFilmicParams(blended.Filmic());
  stage_.settings.toneMapOperator = static_cast<uint32_t>(blended.toneMapOperator);
  SetColourGrading(gradingTable, blended.gradingAmount);
}

uint32_t HDREffectNode::RingFilled() const {
  return stage_.Processor() != nullptr ? stage_.Processor()->Ring().Filled() : 0;
}

void HDREffectNode::Render(oFragmentPipelineThreadManager* threads) {
  oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr;
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (stage_.Processor() == nullptr || manager == nullptr || runner == nullptr) {
    PostProcessNode::Render(threads);
    return;
  }
  CountRender();
  o3dSurface* depth = nullptr;
  o3dSurface* target = runner->BeginAndGetTarget(this, &depth);
  SyncSettings();
  stage_.Render(InputTexture(kPictureInput), InputTexture(kBloomInput), target, manager->quads);
}

void PresentationNode::SetSwitch(bool on) {
  if (on == on_) return;
  on_ = on;
  ++updateMarks_;
}

HDREffectNode* StandInPostProcessFactory::CreateHdr(RenderPipeline* pipeline, uint32_t) {
  return Make<HDREffectNode>(pipeline);
}
BloomEffectNode* StandInPostProcessFactory::CreateBloom(RenderPipeline* pipeline, uint32_t) {
  return Make<BloomEffectNode>(pipeline);
}
SceneBlurNode* StandInPostProcessFactory::CreateBlur(RenderPipeline* pipeline, uint32_t) {
  return Make<SceneBlurNode>(pipeline);
}
SSAOEffectNode* StandInPostProcessFactory::CreateSsao(RenderPipeline* pipeline, uint32_t, SSGIEffectParams* parameters,
                                                      uint32_t width, uint32_t height) {
  oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr;
  ShaderGlobals* globals = manager != nullptr ? manager->shaderGlobals : nullptr;
  // The term goes into the alpha of the view's target, not over its colour.
  return Make<SSAOEffectNode>(pipeline, parameters, globals != nullptr ? globals->globalEffect : nullptr, width, height,
                              false);
}
SSGIEffectParams* StandInPostProcessFactory::CreateSsgiBinding(RenderPipeline* pipeline) {
  return Make<SSGIEffectParams>(pipeline != nullptr ? pipeline->Manager() : nullptr);
}
RenderNode* StandInPostProcessFactory::CreateAntiAlias(RenderPipeline* pipeline, AntiAliasNode::Kind kind,
                                                       uint32_t width, uint32_t height, MLAAEffectParams* mlaa,
                                                       SMAAEffectParams* smaa) {
  switch (kind) {
    case AntiAliasNode::kFxaa:
      return Make<FXAAEffectNode>(pipeline);
    case AntiAliasNode::kMlaa:
      return mlaa != nullptr ? Make<MLAAEffectNode>(pipeline, mlaa, width, height) : nullptr;
    default:
      return smaa != nullptr ? Make<SMAAEffectNode>(pipeline, smaa, width, height) : nullptr;
  }
}

MLAAEffectParams* StandInPostProcessFactory::CreateMlaaBinding(RenderPipeline* pipeline) {
  return Make<MLAAEffectParams>(pipeline != nullptr ? pipeline->Manager() : nullptr);
}
SMAAEffectParams* StandInPostProcessFactory::CreateSmaaBinding(RenderPipeline* pipeline) {
  return Make<SMAAEffectParams>(pipeline != nullptr ? pipeline->Manager() : nullptr);
}
PostProcessNode* StandInPostProcessFactory::CreateOutput(RenderPipeline* pipeline, uint32_t) {
  return Make<PostProcessNode>(pipeline);
}
PostProcessNode* StandInPostProcessFactory::CreateExtra(RenderPipeline* pipeline, uint32_t) {
  return Make<PostProcessNode>(pipeline);
}
PresentationNode* StandInPostProcessFactory::CreatePresentation(RenderPipeline* pipeline) {
  return Make<PresentationNode>(pipeline);
}
DepthAnalysisNode* StandInPostProcessFactory::CreateDepthDownsample(RenderPipeline* pipeline, uint32_t width,
                                                                    uint32_t height, int32_t readBackCount,
                                                                    int32_t holeFillLevel) {
  return Make<DepthAnalysisNode>(pipeline, width, height, readBackCount, holeFillLevel);
}
StereoOutputNode* StandInPostProcessFactory::CreateStereoOutput(RenderPipeline* pipeline) {
  return Make<StereoOutputNode>(pipeline);
}
CameraEffectsPass* StandInPostProcessFactory::CreateCameraEffects() { return Make<CameraEffectsPass>(); }

namespace {
// A cached object that holds no memory of its own yet.
class StandInCachedObject final : public PostProcessCachedObject {
 public:
  uint64_t MemorySize() const override { return 0; }
};
}  // namespace

PostProcessCachedObject* StandInPostProcessFactory::CreateCached(const char*) { return Make<StandInCachedObject>(); }

PostProcessFactory& GetPostProcessFactory() {
  static StandInPostProcessFactory standIn;
  return gInstalledFactory != nullptr ? *gInstalledFactory : standIn;
}

void SetPostProcessFactory(PostProcessFactory* factory) { gInstalledFactory = factory; }
