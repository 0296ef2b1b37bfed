// HighDynamicRange::HdrStage: what one view's HDR node holds and does,
// apart from its place in the render pipeline: the node's settings with
// their defaults, the processor made for the target size, the frame time
// (which advances the luminance ring while auto exposure is on), the filmic
// parameters, the counted colour grading table, and the frame: the settings
// copied into the processor, the measuring passes and AdaptExposure unless
// exposure is manual, the tone-map pass into the output, and the statistics
// copied back for the debug text when a debug flag is set, then the debug
// overlays onto the output: the text dump through the debug-draw object
// given, and the picture strip of the intermediate textures and histogram
// pictures. The pipeline's HDR node owns one and gives it the device, the
// scene, bloom and output.
//
// Threads: the RunLoop thread; the owners of the settings write them
// outside the render phase.
// Bad input: without a processor (no device, no effect, a zero size) the
// frame draws nothing; a null grading texture clears the enable and sets
// the amount to 0; without "hdr_debug" the picture strip draws nothing and
// without a debug-draw object the text dump draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/postfx/hdr_debug_quads.h"
#include "engine/postfx/hdr_effect_processor.h"

class DebugDraw;

namespace HighDynamicRange {

struct HdrNodeSettings {
  uint32_t histogramMode = kAdjustedLinearCeiling;
  float histogramSampleWidth = 2.0f;
  float keyValue = 0.18f;
  float whiteLevel = 5.0f;
  float displayLuminanceScale = 200.0f;
  float manualExposure = 0.0f;
  float exposureThreshold = 0.0f;
  uint32_t autoExposureMode = kLog10Luminance;
  uint32_t toneMapOperator = 7;
  FilmicToneMapParams filmic;
  // Low, middle, high.
  float percentiles[3] = {0.01f, 0.6f, 0.999f};
  float vignette = 1.492f;
  float vignetteAlpha = 0.622f;
  uint8_t vignetteEnable = 1;
  // Saturation, gamma, contrast, brightness.
  float colourAdjust[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  uint8_t showDebugText = 0;
  uint8_t showDebugTextures = 0;
  uint8_t resetAdaptation = 0;
};

class HdrStage {
 public:
  HdrStage() = default;
  ~HdrStage();
  HdrStage(const HdrStage&) = delete;
  HdrStage& operator=(const HdrStage&) = delete;

  // Destroys the processor and makes one for the new size (none when it
  // cannot be made); histograms and adaptation start again.
  void SetTargetSize(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height, uint32_t format);
  // Once a frame before rendering: with auto exposure on the ring advances
  // (reading back image 2 once it holds three); the delta is kept.
  void SetFrameTime(float seconds);
  void SetFilmicParams(const FilmicToneMapParams& params) { settings.filmic = params; }
  // A reference to the texture (the previous one released) with the amount
  // and the enable set; null clears the enable and sets the amount to 0.
  void SetColourGrading(o3dTexture* texture, float amount);
  // The frame into `output` (steps 1 to 5 of the node's render operation).
  void Render(o3dTexture* scene, o3dTexture* bloom, o3dSurface* output, QuadRenderer* quads);

  // Where the debug text goes (not owned; null draws no text).
  void SetDebugText(DebugDraw* draw) { debugText_ = draw; }
  DebugDraw* DebugText() const { return debugText_; }
  // The node's lines, then the processor's, through the debug-draw object.
  void DrawDebugText();
  // The picture strip onto `output` (render target 0, no depth target; the
  // target unbound after). Positions are pixels from the bottom-left corner.
  void DrawDebugTextures(o3dSurface* output);
  // One quad of the strip at (x, y), its top left corner: a plain copy, or
  // the first channel of a single-channel float texture.
  void DrawDebugQuad(o3dTexture* texture, float x, float y, float w, float h);
  void DrawDebugQuadR32(o3dTexture* texture, float x, float y, float w, float h);
  // The strip's resources (made with the processor; null without).
  const HdrDebugQuads* DebugQuads() const { return debugQuads_.get(); }

  EffectProcessor* Processor() const { return processor_.get(); }
  float FrameTimeDelta() const { return frameTimeDelta_; }
  bool ColourGradingEnabled() const { return colourGradingEnable_ != 0; }
  float ColourGradingAmount() const { return colourGradingAmount_; }
  o3dTexture* ColourGradingTable() const { return colourGradingTable_; }
  // Written back for the debug text: low, middle (average), high.
  const float* MeasuredLuminance() const { return measuredLuminance_; }
  float LuminanceToAdapt() const { return luminanceToAdapt_; }
  // The processor's settings for this frame.
  ProcessorSettings CurrentProcessorSettings() const;
  // The exposure scale the tone map applies now (2^stops when manual).
  float ExposureScaleNow() const;
  // "HDR: view N luminance avg A adapted L exposure E": the remapped
  // average, the adapted luminance and ExposureScaleNow; empty without a
  // processor.
  std::string StatusLine(uint32_t view) const;

  HdrNodeSettings settings;

 private:
  std::unique_ptr<EffectProcessor> processor_;
  std::unique_ptr<HdrDebugQuads> debugQuads_;
  DebugDraw* debugText_ = nullptr;
  float frameTimeDelta_ = 0.0f;
  uint32_t colourGradingEnable_ = 0;
  o3dTexture* colourGradingTable_ = nullptr;
  float colourGradingAmount_ = 1.0f;
  float measuredLuminance_[3] = {0.0f, 0.0f, 0.0f};
  float luminanceToAdapt_ = 0.0f;
};

}  // namespace HighDynamicRange
