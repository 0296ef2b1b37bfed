/*
 * Turns a scene image into a tone-mapped output by running several techniques of one effect. The
 * scene is shrunk into the quarter buffer and from there into a small log-luminance image; its CPU
 * copy feeds exposure_, whose luminance map is uploaded for the tone-map pass to read. Settings
 * have to be applied before Measure and RenderToneMap, and the ring has to turn before Measure,
 * because RenderLuminance draws into whichever texture is image 0 at that moment. The passes share
 * effect_, so each one sets its own inputs just before it draws.
 */
#include "engine/postfx/hdr_effect_processor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/postfx/hdr_debug.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

namespace {

// Indices of the parameters the passes write outside the register block.
enum : uint32_t {
  // These are positions in the ParameterName order, and params_ is indexed by them directly, so a
  // change to that order has to be carried over here.
  kParamLumMap = 5,
  kParamScreenBuffer = 7,
  kParamBloomTexture = 8,
  kParamSampleOffsets = 26,
  kParamGradingTable = 34,
};

constexpr uint32_t kLockRead = 0;
constexpr uint32_t kLockDiscard = 3;

// Returns kParameters, one past the last valid index, when no name matches; callers have to test
// for it before they index params_.
uint32_t ParameterIndex(const char* name) {
  for (uint32_t i = 0; i < kParameters; ++i) {
    if (std::strcmp(ParameterName(i), name) == 0) return i;
  }
  return kParameters;
}

}  // namespace

void EffectProcessor::AlignedFree::operator()(float* p) const { std::free(p); }

std::unique_ptr<EffectProcessor> EffectProcessor::Create(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width,
                                                         uint32_t height, uint32_t format) {
  if (device == nullptr || effects == nullptr || width == 0 || height == 0) return nullptr;
  // The passes' kernels with the effect that names them (again: the same).
  RegisterHdrKernels();
  // names and params run in parallel: params[i] receives the handle for ParameterName(i), which is
  // what makes the fixed kParam indices valid.
  const char* names[kParameters];
  for (uint32_t i = 0; i < kParameters; ++i) names[i] = ParameterName(i);
  const o3dxEffectParam* params[kParameters];
  o3dxEffect* effect = LoadBuiltinEffect(effects, kHdrEffectName, names, kParameters, params);
  if (effect == nullptr) return nullptr;
  std::unique_ptr<EffectProcessor> p(new (std::nothrow)
                                         EffectProcessor(device, effects, effect, params, width, height, format));
  // Until the processor exists nothing else owns the effect, so its reference is dropped here.
  // From then on the destructor does it, also when MakeTextures fails and p goes out of scope.
  if (p == nullptr) {
    effect->Release();
    return nullptr;
  }
  if (!p->MakeTextures()) return nullptr;
  return p;
}

EffectProcessor::EffectProcessor(o3dDevice* device, o3dxEffectSystem* effects, o3dxEffect* effect,
                                 const o3dxEffectParam* const* params, uint32_t width, uint32_t height, uint32_t format)
    : device_(device), effects_(effects), effect_(effect), width_(width), height_(height), format_(format) {
  for (uint32_t i = 0; i < kParameters; ++i) params_[i] = params[i];
  // The handle each tone-map register is written through, found once.
  for (uint32_t reg = 0; reg < kToneMapRegisters; ++reg) {
    const uint32_t index = ParameterIndex(ToneMapRegisterParameter(reg));
    // A register without a matching parameter gets a null handle, and RenderToneMap skips it.
    registerParams_[reg] = index < kParameters ? params_[index] : nullptr;
  }
}

EffectProcessor::~EffectProcessor() {
  // The effect holds references to what it last had bound.
  for (uint32_t i : {kParamLumMap, kParamScreenBuffer, kParamBloomTexture, kParamGradingTable}) {
    // The bindings are cleared while the effect is still held, before the textures themselves are
    // released. gradingTable_ is unbound here but not released below, since the processor does not
    // own it.
    if (params_[i] != nullptr) effect_->SetTexture(params_[i], static_cast<o3dTexture*>(nullptr));
  }
  effect_->Release();
  // Null entries are expected: MakeTextures stops at the first failure and leaves the remaining
  // pointers null.
  for (o3dTexture* t : {quarter_, ringImages_[0], ringImages_[1], ringImages_[2], histogramImage_, luminanceMap_}) {
    if (t != nullptr) t->Release();
  }
  quarterCharge_.Clear();
  for (MemoryCharge& c : ringCharges_) c.Clear();
}

// Returns false at the first texture that fails and leaves cleaning up to the destructor. A 1920 x
// 1080 target gives a 480 x 270 quarter buffer and 120 x 67 luminance images. A target 3 texels
// wide has a quarter width of 0, which is raised to 1.
bool EffectProcessor::MakeTextures() {
  const ImageSize quarter = QuarterSize(width_, height_);
  lumSize_ = LuminanceImageSize(width_, height_);
  quarter_ =
      device_->CreateTexture(format_, quarter.width > 0 ? quarter.width : 1, quarter.height > 0 ? quarter.height : 1, 1,
                             kO3dTextureRenderTarget, "HDR quarter buffer");
  if (quarter_ == nullptr) return false;
  quarterCharge_.Set(o3dSurfaceSize(format_, quarter_->Width(), quarter_->Height()));
  for (uint32_t i = 0; i < 3; ++i) {
    ringImages_[i] = device_->CreateTexture(o3dFormat_R32f_In32, lumSize_.width, lumSize_.height, 1,
                                            kO3dTextureRenderTarget | kO3dTextureCpuRead, "HDR luminance");
    if (ringImages_[i] == nullptr) return false;
    ringCharges_[i].Set(o3dSurfaceSize(o3dFormat_R32f_In32, lumSize_.width, lumSize_.height));
  }
  histogramImage_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In32, kHistogramImageWidth, kHistogramImageHeight, 1,
                                           kO3dTextureCpuWrite, "HDR histogram");
  luminanceMap_ = device_->CreateTexture(o3dFormat_R32f_In32, kBins, kLuminanceMapRows, 1, kO3dTextureCpuWrite,
                                         "HDR luminance map");
  return histogramImage_ != nullptr && luminanceMap_ != nullptr;
}

// Sums the quarter buffer and the three ring images; the histogram image and the luminance map
// carry no charge and are not in the total.
uint64_t EffectProcessor::ChargedBytes() const {
  uint64_t total = quarterCharge_.Amount();
  for (const MemoryCharge& c : ringCharges_) total += c.Amount();
  return total;
}

// Copies the settings into members that later calls read. The grading table is stored as a bare
// pointer, so it has to stay alive until RenderToneMap has used it.
void EffectProcessor::ApplySettings(const ProcessorSettings& s) {
  exposure_.reset = s.reset;
  exposure_.histogramMode = s.histogramMode;
  exposure_.sampleWidth = s.sampleWidth;
  exposure_.percentileLow = s.percentileLow;
  exposure_.percentileMiddle = s.percentileMiddle;
  exposure_.percentileHigh = s.percentileHigh;
  exposure_.deltaTime = s.deltaTime;
  toneMap_ = s.toneMap;
  gradingTable_ = s.colourGradingTable;
}

void EffectProcessor::AdvanceLuminanceRing() {
  if (ring_.Advance()) ReadBack(2);
}

// Each early exit leaves readback_ as it was, so the next AdaptExposure measures the older image
// again. The surface is released on both the locked and the unlocked path.
void EffectProcessor::ReadBack(uint32_t index) {
  o3dTexture* image = LuminanceImage(index);
  o3dSurface* surface = image != nullptr ? image->GetSurface(0, 0) : nullptr;
  if (surface == nullptr) return;
  const o3dLockedRect locked = surface->Lock(nullptr, kLockRead);
  if (locked.bits != nullptr) {
    const uint32_t rowBytes = 4 * lumSize_.width;
    if (readback_ == nullptr) {
      // Made on first use: height rows of the mapping's pitch, 16-byte
      // aligned.
      readbackPitch_ = locked.pitch >= rowBytes ? locked.pitch : rowBytes;
      // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: a
      // pitch of 20 bytes and 5 rows make 100 bytes, which become 112.
      const size_t bytes = (size_t{readbackPitch_} * lumSize_.height + 15) / 16 * 16;
      readback_.reset(static_cast<float*>(std::aligned_alloc(16, bytes)));
      if (readback_ != nullptr) std::memset(readback_.get(), 0, bytes);
    }
    if (readback_ != nullptr) {
      // The buffer keeps the pitch of its first mapping, while a later mapping may have another.
      // Rows are therefore addressed with separate pitches, and the copied length never exceeds a
      // row's texels or the mapping's pitch.
      const uint32_t copy = rowBytes < locked.pitch ? rowBytes : locked.pitch;
      for (uint32_t y = 0; y < lumSize_.height; ++y) {
        std::memcpy(reinterpret_cast<uint8_t*>(readback_.get()) + size_t{y} * readbackPitch_,
                    static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch, copy);
      }
      ++readbacks_;
    }
    surface->Unlock();
  }
  surface->Release();
}

// The size is that of the texture being sampled, not of the target drawn into.
void EffectProcessor::SetSampleOffsets(uint32_t width, uint32_t height) {
  float offsets[8];
  SampleOffsets(width, height, offsets);
  if (params_[kParamSampleOffsets] != nullptr)
    effect_->SetBytes(params_[kParamSampleOffsets], offsets, sizeof(offsets));
}

void EffectProcessor::Measure(o3dTexture* scene, QuadRenderer* quads) {
  RenderDownscale(scene, quads);
  RenderLuminance(quads);
  AdaptExposure();
}

void EffectProcessor::RenderDownscale(o3dTexture* scene, QuadRenderer* quads) {
  if (scene == nullptr) return;
  // The offsets come from the size the processor was made for, not from the scene texture, so they
  // fit a scene of that same size.
  SetSampleOffsets(width_, height_);
  if (params_[kParamScreenBuffer] != nullptr) effect_->SetTexture(params_[kParamScreenBuffer], scene);
  o3dSurface* target = quarter_->GetSurface(0, 0);
  if (target == nullptr) return;
  DrawTechnique(target, kDownscaleTechnique, quads);
  target->Release();
}

void EffectProcessor::RenderLuminance(QuadRenderer* quads) {
  // The source is now the quarter buffer, so the offsets the downscale left in the effect have to
  // be replaced.
  SetSampleOffsets(quarter_->Width(), quarter_->Height());
  if (params_[kParamScreenBuffer] != nullptr) effect_->SetTexture(params_[kParamScreenBuffer], quarter_);
  o3dSurface* target = LuminanceImage(0)->GetSurface(0, 0);
  if (target == nullptr) return;
  DrawTechnique(target, kLogLuminanceTechnique, quads);
  target->Release();
}

// While the ring is filling, image 0 is read here, after RenderLuminance has drawn it; later the
// copy was already made by AdvanceLuminanceRing. With no copy at all the size is passed as 0,
// which yields an empty histogram.
void EffectProcessor::AdaptExposure() {
  if (ring_.ReadsCurrentImage()) ReadBack(0);
  exposure_.AdaptExposure(readback_.get(), readback_ != nullptr ? lumSize_.width : 0,
                          readback_ != nullptr ? lumSize_.height : 0, readbackPitch_);
  UploadLuminanceMap();
}

void EffectProcessor::UploadLuminanceMap() {
  o3dSurface* surface = luminanceMap_->GetSurface(0, 0);
  if (surface == nullptr) return;
  const o3dLockedRect locked = surface->Lock(nullptr, kLockDiscard);
  if (locked.bits != nullptr) {
    for (uint32_t row = 0; row < kLuminanceMapRows; ++row) {
      // All rows receive the same 256 floats, so the value found does not depend on the row. Rows
      // are stepped by the mapping's pitch, which may be larger than the 1024 bytes written.
      std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t{row} * locked.pitch, exposure_.LuminanceMap(),
                  sizeof(float) * kBins);
    }
    surface->Unlock();
  }
  surface->Release();
}

// Needs the luminance map and settings already in place, as it only gathers them. Textures are
// bound even when null, so that a bloom image or grading table from an earlier frame does not stay
// bound.
void EffectProcessor::RenderToneMap(o3dSurface* output, o3dTexture* scene, o3dTexture* bloom, QuadRenderer* quads) {
  if (output == nullptr || scene == nullptr) return;
  auto setTexture = [&](uint32_t index, o3dTexture* texture) {
    if (params_[index] != nullptr) effect_->SetTexture(params_[index], texture);
  };
  setTexture(kParamScreenBuffer, scene);
  setTexture(kParamLumMap, luminanceMap_);
  setTexture(kParamBloomTexture, bloom);
  // A size of 0 tells MakeToneMapConstants that there is no grading table.
  const uint32_t gradingSize = gradingTable_ != nullptr ? gradingTable_->Width() : 0;
  setTexture(kParamGradingTable, gradingTable_);
  const ToneMapConstants k = MakeToneMapConstants(toneMap_, exposure_, bloom != nullptr, gradingSize);
  // Every value parameter of the pass, each as its register holds it.
  uint8_t registers[kToneMapRegisterBytes];
  WriteToneMapRegisters(k, registers);
  for (uint32_t reg = 0; reg < kToneMapRegisters; ++reg) {
    // Each register takes 16 bytes of the block, so register 3 is read from byte 48.
    if (registerParams_[reg] != nullptr) effect_->SetBytes(registerParams_[reg], registers + 16 * reg, 16);
  }
  DrawTechnique(output, k.technique, quads);
}

// The returned texture still belongs to the processor, and no reference is added for the caller.
o3dTexture* EffectProcessor::DrawHistogramImage(uint32_t mode, uint32_t kind) {
  o3dSurface* surface = histogramImage_ != nullptr ? histogramImage_->GetSurface(0, 0) : nullptr;
  if (surface == nullptr) return histogramImage_;
  const o3dLockedRect locked = surface->Lock(nullptr, kLockDiscard);
  if (locked.bits != nullptr) {
    PaintHistogramImage(exposure_, mode, kind, static_cast<uint8_t*>(locked.bits), locked.pitch);
    surface->Unlock();
  }
  surface->Release();
  return histogramImage_;
}

bool EffectProcessor::DrawTechnique(o3dSurface* target, uint32_t technique, QuadRenderer* quads) {
  // The effect's techniques name no states and every pass replaces its
  // target: under a blend the pipeline's last pass left, the luminance
  // images would add up over the ring's turns and the exposure run away.
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // Without a current context the states are left alone and the draw is still attempted; its
  // result is what the caller gets.
  if (context != nullptr) {
    context->SetBlendState(device_->GetDefaultBlendState());
    context->SetDepthStencilState(device_->GetDefaultDepthStencilState());
    context->SetRasterizerState(device_->GetDefaultRasterizerState());
  }
  const BuiltinPassDepth noDepth;
  return DrawBuiltinPass(effects_, effect_, static_cast<int32_t>(technique), quads, target, &noDepth);
}

}  // namespace HighDynamicRange
