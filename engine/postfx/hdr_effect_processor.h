// HighDynamicRange::EffectProcessor: the device half of one view's HDR
// stage, made for one target size and format. It owns the effect
// "hdr_effect" (compiled into the program), the quarter buffer, the ring of
// three luminance images with their read-back copy, the 128 x 64 histogram
// image and the 256 x 4 luminance map, and an ExposureState with the
// histograms and the adaptation. Each frame its node copies the settings in
// (ApplySettings); with auto exposure on, the downscale and log-luminance
// passes run and AdaptExposure measures the read-back image (the current
// one in the first frames, afterwards the one rendered two frames earlier)
// and uploads the luminance map; then RenderToneMap writes the 39
// parameters and draws the selected technique into the output.
//
// Threads: the RunLoop thread (the node's render operation and the graphics
// manager's frame time), which drives the device; no locks.
// The kernels of "hdr_effect" are registered when a processor is made.
// Bad input: Create answers null when the effect is missing or a texture
// cannot be made; a failed read-back keeps the copy's old contents; a
// failed lock of the luminance map skips the upload (the statistics still
// change); a missing scene image draws nothing; a missing bloom image sets
// "c_bloomTexturePresent" to 0 and clears its binding.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/postfx/hdr_exposure.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/postfx/tone_mapping.h"
#include "engine/streaming/memory_charge.h"

class QuadRenderer;
class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

namespace HighDynamicRange {

constexpr const char* kHdrEffectName = "hdr_effect";
// Techniques the measuring passes use.
constexpr uint32_t kDownscaleTechnique = 0;
constexpr uint32_t kLogLuminanceTechnique = 2;
constexpr uint32_t kHistogramImageWidth = 128;
constexpr uint32_t kHistogramImageHeight = 64;
constexpr uint32_t kLuminanceMapRows = 4;

// What the node copies into its processor at the start of a frame.
struct ProcessorSettings {
  bool reset = false;
  uint32_t histogramMode = kAdjustedLinearCeiling;
  float sampleWidth = 2.0f;
  float percentileLow = 0.01f;
  float percentileMiddle = 0.5f;
  float percentileHigh = 0.99f;
  float deltaTime = 1.0f / 30.0f;
  ToneMapSettings toneMap;
  // Not owned: the node's reference keeps it alive.
  o3dTexture* colourGradingTable = nullptr;
};

class EffectProcessor {
 public:
  // Null when "hdr_effect" is not in the program or a texture cannot be
  // made. `format` is the target's (and the quarter buffer's) o3d format.
  static std::unique_ptr<EffectProcessor> Create(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width,
                                                 uint32_t height, uint32_t format);
  ~EffectProcessor();
  EffectProcessor(const EffectProcessor&) = delete;
  EffectProcessor& operator=(const EffectProcessor&) = delete;

  void ApplySettings(const ProcessorSettings& settings);
  // The frame time's step with auto exposure on: the ring advances and,
  // once it holds three images, image 2 is read back.
  void AdvanceLuminanceRing();
  // The measuring half of the frame (auto exposure on): downscale, log
  // luminance into ring image 0, AdaptExposure.
  void Measure(o3dTexture* scene, QuadRenderer* quads);
  void RenderDownscale(o3dTexture* scene, QuadRenderer* quads);
  void RenderLuminance(QuadRenderer* quads);
  // The histogram of the read-back (read from image 0 first while the ring
  // holds two images or fewer), the modes, the adaptation and the map.
  void AdaptExposure();
  void RenderToneMap(o3dSurface* output, o3dTexture* scene, o3dTexture* bloom, QuadRenderer* quads);
  // Binds `target` alone with the device's default blend, depth-stencil
  // and rasteriser states (whatever an earlier pass left), selects the
  // technique, applies the effect between the effect system's begin-use and
  // end-use and draws one full-screen triangle; false when nothing could be
  // drawn.
  bool DrawTechnique(o3dSurface* target, uint32_t technique, QuadRenderer* quads);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Format() const { return format_; }
  const ExposureState& Exposure() const { return exposure_; }
  const ToneMapSettings& ToneMap() const { return toneMap_; }
  const LuminanceRing& Ring() const { return ring_; }
  o3dxEffect* Effect() const { return effect_; }
  o3dTexture* QuarterBuffer() const { return quarter_; }
  // Ring image `index` (0: this frame's).
  o3dTexture* LuminanceImage(uint32_t index) const { return ringImages_[ring_.Image(index)]; }
  o3dTexture* HistogramImage() const { return histogramImage_; }
  // Repaints the histogram image with picture `kind` of histogram `mode`
  // (PaintHistogramImage) and returns it; an image that cannot be mapped
  // is returned unchanged.
  o3dTexture* DrawHistogramImage(uint32_t mode, uint32_t kind);
  o3dTexture* LuminanceMap() const { return luminanceMap_; }
  ImageSize LuminanceSize() const { return lumSize_; }
  // The read-back copy: null before the first read-back.
  const float* Readback() const { return readback_.get(); }
  uint32_t ReadbackPitch() const { return readbackPitch_; }
  uint32_t ReadbackCount() const { return readbacks_; }
  const o3dxEffectParam* Parameter(uint32_t index) const { return index < kParameters ? params_[index] : nullptr; }
  uint64_t ChargedBytes() const;

 private:
  EffectProcessor(o3dDevice* device, o3dxEffectSystem* effects, o3dxEffect* effect,
                  const o3dxEffectParam* const* params, uint32_t width, uint32_t height, uint32_t format);
  bool MakeTextures();
  // Copies ring image `index` into the read-back buffer.
  void ReadBack(uint32_t index);
  void UploadLuminanceMap();
  void SetSampleOffsets(uint32_t width, uint32_t height);

  struct AlignedFree {
    void operator()(float* p) const;
  };

  o3dDevice* device_;
  o3dxEffectSystem* effects_;
  o3dxEffect* effect_;
  uint32_t width_, height_, format_;
  o3dTexture* quarter_ = nullptr;
  MemoryCharge quarterCharge_;
  ImageSize lumSize_;
  o3dTexture* ringImages_[3] = {};
  MemoryCharge ringCharges_[3];
  LuminanceRing ring_;
  std::unique_ptr<float, AlignedFree> readback_;
  uint32_t readbackPitch_ = 0;
  uint32_t readbacks_ = 0;
  o3dTexture* histogramImage_ = nullptr;
  o3dTexture* luminanceMap_ = nullptr;
  ExposureState exposure_;
  ToneMapSettings toneMap_;
  o3dTexture* gradingTable_ = nullptr;
  const o3dxEffectParam* params_[kParameters] = {};
  const o3dxEffectParam* registerParams_[kToneMapRegisters] = {};
};

}  // namespace HighDynamicRange
