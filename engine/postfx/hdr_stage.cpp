/*
 * Runs one view's HDR frame: gathers the node's settings, hands them to the effect processor and
 * has it measure the scene and tone-map it into the output. SetTargetSize must have made a
 * processor first; without one Render returns at once. SetFrameTime belongs before Render, because
 * the delta it stores goes out with the settings. The processor's exposure state then feeds the
 * status line, the statistics and the debug overlays, which are drawn last.
 */
#include "engine/postfx/hdr_stage.h"

#include <cstdio>

#include "engine/postfx/hdr_debug.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace HighDynamicRange {

// The processor goes first because its settings may still hold the uncounted pointer to the
// grading table released after it.
HdrStage::~HdrStage() {
  processor_.reset();
  if (colourGradingTable_ != nullptr) colourGradingTable_->Release();
}

void HdrStage::SetTargetSize(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height,
                             uint32_t format) {
  // The old objects are destroyed before the new ones are made, so a failed Create leaves no
  // processor rather than one of the old size.
  processor_.reset();
  debugQuads_.reset();
  processor_ = EffectProcessor::Create(device, effects, width, height, format);
  // The strip's effect comes from the same effect system as the processor's.
  if (processor_ != nullptr) debugQuads_ = HdrDebugQuads::Create(device, effects);
}

void HdrStage::SetFrameTime(float seconds) {
  if (settings.autoExposureMode != kManual && processor_ != nullptr) processor_->AdvanceLuminanceRing();
  // Stored in manual mode too, where the ring stands still.
  frameTimeDelta_ = seconds;
}

void HdrStage::SetColourGrading(o3dTexture* texture, float amount) {
  if (texture == nullptr) {
    // The table itself stays referenced until another texture replaces it or the stage is
    // destroyed.
    colourGradingEnable_ = 0;
    colourGradingAmount_ = 0.0f;
    return;
  }
  // The new texture is counted before the old one is released because both may be the same:
  // released first, it could be destroyed while still wanted.
  texture->AddRef();
  if (colourGradingTable_ != nullptr) colourGradingTable_->Release();
  colourGradingTable_ = texture;
  colourGradingAmount_ = amount;
  colourGradingEnable_ = 1;
}

// Builds a fresh copy at each call, so a setting written between frames takes effect at the next
// Render.
ProcessorSettings HdrStage::CurrentProcessorSettings() const {
  const HdrNodeSettings& s = settings;
  ProcessorSettings p;
  p.reset = s.resetAdaptation != 0;
  p.histogramMode = s.histogramMode;
  p.sampleWidth = s.histogramSampleWidth;
  p.percentileLow = s.percentiles[0];
  p.percentileMiddle = s.percentiles[1];
  p.percentileHigh = s.percentiles[2];
  p.deltaTime = frameTimeDelta_;
  ToneMapSettings& t = p.toneMap;
  t.keyValue = s.keyValue;
  t.whiteLevel = s.whiteLevel;
  t.displayLumScale = s.displayLuminanceScale;
  t.manualExposure = s.manualExposure;
  t.exposureThreshold = s.exposureThreshold;
  t.autoExposureMode = s.autoExposureMode;
  t.toneMapOperator = s.toneMapOperator;
  t.filmic = s.filmic;
  t.vignette = s.vignette;
  t.vignetteAlpha = s.vignetteAlpha;
  t.vignetteEnable = s.vignetteEnable;
  for (int i = 0; i < 4; ++i) t.colourAdjust[i] = s.colourAdjust[i];
  t.colourGradingEnable = colourGradingEnable_;
  t.colourGradingAmount = colourGradingAmount_;
  // The processor's copy takes no reference: the stage's keeps it alive.
  p.colourGradingTable = colourGradingEnable_ != 0 ? colourGradingTable_ : nullptr;
  return p;
}

// Works from the present settings, not from the constants of the last frame. Without a processor a
// default ExposureState is used, so the call still gives a number.
float HdrStage::ExposureScaleNow() const {
  const ExposureState none;
  const ExposureState& exposure = processor_ != nullptr ? processor_->Exposure() : none;
  return ExposureScale(MakeToneMapConstants(CurrentProcessorSettings().toneMap, exposure, false, 0));
}

std::string HdrStage::StatusLine(uint32_t view) const {
  if (processor_ == nullptr) return std::string();
  const ExposureState& e = processor_->Exposure();
  char line[160];
  std::snprintf(line, sizeof(line), "HDR: view %u luminance avg %.4g adapted %.4g exposure %.4g", view, e.LumAvg(),
                e.CurrentLuminance(), ExposureScaleNow());
  return line;
}

void HdrStage::Render(o3dTexture* scene, o3dTexture* bloom, o3dSurface* output, QuadRenderer* quads) {
  if (processor_ == nullptr) return;
  // The settings go in first, since the measuring and tone-map calls below are not given them.
  processor_->ApplySettings(CurrentProcessorSettings());
  // A null scene skips the measuring but not the tone-map pass.
  if (settings.autoExposureMode != kManual && scene != nullptr) processor_->Measure(scene, quads);
  processor_->RenderToneMap(output, scene, bloom, quads);
  if (settings.showDebugText != 0 || settings.showDebugTextures != 0) {
    // With both flags off these members keep the values of the last frame that had one on.
    const ExposureState& e = processor_->Exposure();
    measuredLuminance_[0] = e.LumMin();
    measuredLuminance_[1] = e.LumAvg();
    measuredLuminance_[2] = e.LumMax();
    luminanceToAdapt_ = e.CurrentLuminance();
  }
  if (settings.showDebugText != 0) DrawDebugText();
  if (settings.showDebugTextures != 0) DrawDebugTextures(output);
}

void HdrStage::DrawDebugText() {
  if (processor_ == nullptr || debugText_ == nullptr) return;
  DebugTextColumns text;
  AppendNodeDebugText(*this, &text);
  AppendProcessorDebugText(*processor_, &text);
  text.Draw(debugText_);
}

void HdrStage::DrawDebugQuad(o3dTexture* texture, float x, float y, float w, float h) {
  if (debugQuads_ != nullptr) debugQuads_->Draw(texture, x, y, w, h, HdrDebugQuads::kDrawScreenQuad);
}

void HdrStage::DrawDebugQuadR32(o3dTexture* texture, float x, float y, float w, float h) {
  // A plain copy of a single-channel texture would show it in red alone.
  if (debugQuads_ != nullptr) debugQuads_->Draw(texture, x, y, w, h, HdrDebugQuads::kDrawScreenQuadR32);
}

void HdrStage::DrawDebugTextures(o3dSurface* output) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (processor_ == nullptr || debugQuads_ == nullptr || output == nullptr || context == nullptr) return;
  EffectProcessor& p = *processor_;
  context->SetRenderTarget(0, output);
  context->SetDepthStencil(nullptr);
  // The quads are placed in pixels, so the size of this output must be known before the first
  // draw.
  debugQuads_->SetScreenSize(output->Width(), output->Height());
  // Heights count up from the bottom edge, and y is a quad's top. The first quad, 90 high from top
  // - 64, ends at top - 154, where the second starts; that one, 45 high, ends at top - 199, where
  // the histogram pictures begin.
  const float top = static_cast<float>(output->Height());
  constexpr float kQuadWidth = kHistogramImageWidth, kQuadHeight = kHistogramImageHeight;
  DrawDebugQuad(p.QuarterBuffer(), 20.0f, top - 64.0f, 160.0f, 90.0f);
  DrawDebugQuadR32(p.LuminanceImage(0), 20.0f, top - 154.0f, 80.0f, 45.0f);
  // The normalised and cumulative pictures of each mode, one under another.
  float y = top - 199.0f;
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (uint32_t kind = 0; kind < 2; ++kind) {
      // This picture opens the row below instead, so the column holds five and leaves y at top -
      // 199 - 5 * 66 = top - 529.
      if (mode == 2 && kind == 1) break;
      DrawDebugQuad(p.DrawHistogramImage(mode, kind), 20.0f, y, kQuadWidth, kQuadHeight);
      y -= 66.0f;
    }
  }
  // Mode 2's cumulative picture, then the threshold luminance, the
  // threshold over luminance and the bin ceilings side by side.
  const uint32_t row[4][2] = {{2, 1}, {0, 3}, {0, 4}, {0, 5}};
  // The left edges come to 20, 150, 280 and 410.
  for (uint32_t i = 0; i < 4; ++i) {
    DrawDebugQuad(p.DrawHistogramImage(row[i][0], row[i][1]), 20.0f + 130.0f * static_cast<float>(i), y, kQuadWidth,
                  kQuadHeight);
  }
  // One more step of 66 below the row: top - 529 - 66 = top - 595, or 485 on an output 1080 pixels
  // high.
  DrawDebugQuadR32(p.LuminanceMap(), 20.0f, top - 595.0f, static_cast<float>(kBins),
                   static_cast<float>(kLuminanceMapRows));
  context->SetRenderTarget(0, nullptr);
}

}  // namespace HighDynamicRange
