/*
 * Computes the pixels of the HDR passes on the CPU: downscaling, luminance, tone mapping and a
 * grey debug view, each as a function registered by name. Apart from the debug view, a kernel
 * takes its constants from buffer 0, samples the bound views and writes one colour to out[0].
 * WriteToneMapRegisters and ToneMapConstantsFromRegisters share one byte layout, so a change to
 * one needs the same change in the other. ToneMap decodes that block and leaves the shading to
 * ToneMapPixel.
 */
#include "engine/postfx/hdr_kernels.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

namespace {

constexpr uint32_t kRegisterBytes = 16;
// Both ends belong to the range. Registering and unregistering loop over the same two constants,
// so widening the range here changes both.
constexpr uint32_t kFirstToneMapTechnique = 5;
constexpr uint32_t kLastToneMapTechnique = 17;

// Indexed by ToneMapRegister, so the names must stand in the enum's order. An enum entry added
// without a name leaves the last slot null, and a name too many does not compile.
const char* const kRegisterParameters[kToneMapRegisters] = {
    "c_lmLumMin",
    "c_lmLumMax",
    "c_lmLumAvg",
    "c_lwMaxLin",
    "c_lwMinLin",
    "c_lumScale",
    "c_bloomTexturePresent",
    "c_whiteLevel",
    "c_shoulderStrength",
    "c_linearStrength",
    "c_linearAngle",
    "c_toeStrength",
    "c_toeNumerator",
    "c_toeDenominator",
    "c_linearWhite",
    "c_tonemappedWhite",
    "c_autoExposure",
    "c_keyValue",
    "c_exposure",
    "c_exp2_exposure",
    "c_threshold",
    "c_vignette",
    "c_vignetteAlpha",
    "c_vignetteEnable",
    "c_brightness_contrast_sat_gamma",
    "c_colourAdjustEnable",
    "c_colourAdjustInt_pivot_rcpGamma",
    "c_colourGradingEnable",
    "c_rcpColourGrading_LUT0_Size",
    "c_colourGradingAmount",
    "c_checkFiniteEnable",
    "c_checkNanEnable",
};

// The first `bytes` of constant buffer 0, zero-filled past its end.
void ReadConstants(const sd3d::KernelInputs& inputs, void* to, uint32_t bytes) {
  // The clear comes first so that a short buffer, or none, leaves zeros: with 20 bytes bound and
  // 32 asked for, the last 12 stay 0.
  std::memset(to, 0, bytes);
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(to, from, size < bytes ? size : bytes);
}

// The four samples of view 0 around (u, v).
void FourSamples(const sd3d::KernelInputs& inputs, const float* in, float samples[4][4]) {
  // Eight floats fill two registers. Pair i lies at floats 2i and 2i + 1, so the fourth sample is
  // moved by offsets[6] and offsets[7]. With no buffer bound the four samples all fall on (u, v).
  float offsets[8];
  ReadConstants(inputs, offsets, sizeof(offsets));
  for (int i = 0; i < 4; ++i) inputs.Sample(0, 0, in[0] + offsets[2 * i], in[1] + offsets[2 * i + 1], samples[i]);
}

bool Downscale4(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float s[4][4];
  FourSamples(inputs, in[0], s);
  // Alpha is averaged along with the colour channels.
  for (int c = 0; c < 4; ++c) out[0][c] = 0.25f * (s[0][c] + s[1][c] + s[2][c] + s[3][c]);
  return true;
}

// `f` of the mean luminance of the four samples: the luminance of the
// texel's area, or its logarithm. An area of exact black has the logarithm
// minus infinity, which the exposure leaves out of its measurement.
template <typename F>
bool LuminanceOf4(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4], F f) {
  float s[4][4];
  FourSamples(inputs, in[0], s);
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) sum += Luminance709(s[i]);
  // `f` is applied after averaging, not to each sample: luminances 0, 0, 0 and 4 have the mean 1
  // and the natural log 0, while the mean of their logs would be minus infinity.
  out[0][0] = out[0][1] = out[0][2] = f(0.25f * sum);
  out[0][3] = 1.0f;
  return true;
}

// "hdr_debug_r32": a single-channel float texture in view 0 as grey.
bool DebugR32(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float s[4];
  inputs.Sample(0, 0, in[0][0], in[0][1], s);
  out[0][0] = out[0][1] = out[0][2] = s[0];
  out[0][3] = 1.0f;
  return true;
}

// The grading volume bound to view 3, through its own sampler.
class ViewGrading final : public GradingTable {
 public:
  // Keeps a reference, so the object must not outlive the kernel call whose inputs it wraps.
  // ToneMap makes one on its stack for each pixel.
  explicit ViewGrading(const sd3d::KernelInputs& inputs) : inputs_(inputs) {}
  bool Lookup(const float uvw[3], float colour[4]) const override {
    // The same number picks the view and the sampler.
    return inputs_.SampleVolume(kGradingView, kGradingView, uvw, colour);
  }

 private:
  static constexpr uint32_t kGradingView = 3;
  const sd3d::KernelInputs& inputs_;
};

// Shades one pixel: finds the decoded constants, samples the scene and whatever else they call
// for, and has ToneMapPixel write the colour. The technique comes from the name the kernel was
// registered under, not from the constant buffer.
bool ToneMap(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4], uint32_t technique) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  // With no buffer bound `used` becomes 0, which keeps the memcmp and memcpy below away from the
  // null pointer.
  if (bytes == nullptr) size = 0;
  // The constants of the pass, decoded once per thread while its registers
  // stay the same (every pixel of a pass reads the same ones).
  struct Decoded {
    uint8_t registers[kToneMapRegisters * kRegisterBytes];
    // `used` is at most 512 and so can't equal this value, which makes a thread's first pixel
    // decode.
    uint32_t size = 0xFFFFFFFFu;
    uint32_t technique = 0;
    ToneMapConstants k;
  };
  // One copy a thread, so pixels shaded in parallel need no lock for it.
  thread_local Decoded cache;
  const uint32_t used = size < sizeof(cache.registers) ? size : static_cast<uint32_t>(sizeof(cache.registers));
  // The technique is part of the key because `k` carries it: two kernels given identical registers
  // must not share a decoded block. Bytes are compared rather than pointers, so a buffer rewritten
  // in place is noticed.
  if (cache.size != used || cache.technique != technique ||
      (used != 0 && std::memcmp(cache.registers, bytes, used) != 0)) {
    if (used != 0) std::memcpy(cache.registers, bytes, used);
    cache.size = used;
    cache.technique = technique;
    cache.k = ToneMapConstantsFromRegisters(bytes, used, technique);
  }
  const ToneMapConstants& k = cache.k;
  const float u = in[0][0], v = in[0][1];
  // Bloom and the map value start at 0 because their views are sampled only on a condition, yet
  // both are handed to ToneMapPixel in every case.
  float scene[4], bloom[4] = {0, 0, 0, 0}, mapped[4] = {0, 0, 0, 0};
  inputs.Sample(0, 0, u, v, scene);
  if (k.bloomTexturePresent != 0) inputs.Sample(1, 0, u, v, bloom);
  if (k.technique == 5) {
    // Between the centres of the map's bins.
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = scene[i] + bloom[i];
    const float t = LuminanceMapCoordinate(k, Luminance709(c));
    // With t at 0 the coordinate is 0.5 / 256, the centre of the first of 256 texels; with t at 1
    // it is 255.5 / 256, the centre of the last.
    inputs.Sample(2, 0, (t * 255.0f + 0.5f) / 256.0f, 0.5f, mapped);
  }
  const ViewGrading grading(inputs);
  ToneMapPixel(k, scene, bloom, mapped[0], u, v, out[0], &grading);
  return true;
}

std::string ToneMapKernelName(uint32_t technique) { return "hdr_tone_map_" + std::to_string(technique); }

// Register 24, for example, starts at byte 384. More than four values would run on into the next
// register.
void PutFloats(uint8_t* block, uint32_t reg, const float* values, uint32_t count) {
  std::memcpy(block + reg * kRegisterBytes, values, 4 * count);
}
void PutFloat(uint8_t* block, uint32_t reg, float value) { PutFloats(block, reg, &value, 1); }
// Stores the integer's own bits, unconverted, so the reader must take the register back as an
// integer: a 1 read as a float would be about 1.4e-45.
void PutInt(uint8_t* block, uint32_t reg, int32_t value) { std::memcpy(block + reg * kRegisterBytes, &value, 4); }

}  // namespace

// Null past the last register; otherwise a string literal, which the caller must not free.
const char* ToneMapRegisterParameter(uint32_t reg) {
  return reg < kToneMapRegisters ? kRegisterParameters[reg] : nullptr;
}

std::vector<uint8_t> ToneMapRegisters(const ToneMapConstants& k) {
  std::vector<uint8_t> b(kToneMapRegisterBytes);
  WriteToneMapRegisters(k, b.data());
  return b;
}

// Puts each value at the start of its register; `out` needs room for all 512 bytes. The technique
// and the two logs are not written, since ToneMapConstantsFromRegisters takes the first as an
// argument and computes the others.
void WriteToneMapRegisters(const ToneMapConstants& k, uint8_t* out) {
  uint8_t* const b = out;
  // Clearing the unused lanes makes equal constants give equal bytes, which lets the comparison in
  // ToneMap keep its decoded copy.
  std::memset(b, 0, kToneMapRegisterBytes);
  PutFloat(b, kRegLumMin, k.lmLumMin);
  PutFloat(b, kRegLumMax, k.lmLumMax);
  PutFloat(b, kRegLumAvg, k.lmLumAvg);
  PutFloat(b, kRegWorldMaxLinear, k.lwMaxLin);
  PutFloat(b, kRegWorldMinLinear, k.lwMinLin);
  PutFloat(b, kRegLumScale, k.lumScale);
  PutInt(b, kRegBloomPresent, k.bloomTexturePresent);
  PutFloat(b, kRegWhiteLevel, k.whiteLevel);
  PutFloat(b, kRegShoulderStrength, k.shoulderStrength);
  PutFloat(b, kRegLinearStrength, k.linearStrength);
  PutFloat(b, kRegLinearAngle, k.linearAngle);
  PutFloat(b, kRegToeStrength, k.toeStrength);
  PutFloat(b, kRegToeNumerator, k.toeNumerator);
  PutFloat(b, kRegToeDenominator, k.toeDenominator);
  PutFloat(b, kRegLinearWhite, k.linearWhite);
  PutFloat(b, kRegTonemappedWhite, k.tonemappedWhite);
  PutInt(b, kRegAutoExposure, k.autoExposure);
  PutFloat(b, kRegKeyValue, k.keyValue);
  PutFloat(b, kRegExposure, k.exposure);
  PutFloat(b, kRegExp2Exposure, k.exp2Exposure);
  PutFloat(b, kRegThreshold, k.threshold);
  PutFloat(b, kRegVignette, k.vignette);
  PutFloat(b, kRegVignetteAlpha, k.vignetteAlpha);
  PutInt(b, kRegVignetteEnable, k.vignetteEnable);
  PutFloats(b, kRegBrightnessContrastSatGamma, k.brightnessContrastSatGamma, 4);
  PutInt(b, kRegColourAdjustEnable, k.colourAdjustEnable);
  PutFloats(b, kRegColourAdjustPivotRcpGamma, k.colourAdjustIntPivotRcpGamma, 2);
  PutInt(b, kRegColourGradingEnable, k.colourGradingEnable);
  PutFloat(b, kRegRcpGradingSize, k.rcpColourGradingLut0Size);
  PutFloat(b, kRegColourGradingAmount, k.colourGradingAmount);
  PutInt(b, kRegCheckFiniteEnable, k.checkFiniteEnable);
  PutInt(b, kRegCheckNanEnable, k.checkNanEnable);
}

ToneMapConstants ToneMapConstantsFromRegisters(const uint8_t* bytes, uint32_t size, uint32_t technique) {
  // Runs once a pixel: no allocation.
  uint8_t b[kToneMapRegisters * kRegisterBytes] = {};
  // A block of 20 bytes gives register 0 and the first float of register 1, and the rest reads as
  // 0. Bytes beyond the last register are ignored.
  if (bytes != nullptr) std::memcpy(b, bytes, size < sizeof(b) ? size : sizeof(b));
  // Reading through memcpy needs no alignment and breaks no aliasing rule. Lane 1 of register 26
  // lies at byte 26 * 16 + 4 = 420.
  auto f = [&](uint32_t reg, uint32_t lane = 0) {
    float v;
    std::memcpy(&v, b + reg * kRegisterBytes + 4 * lane, 4);
    return v;
  };
  auto i = [&](uint32_t reg) {
    int32_t v;
    std::memcpy(&v, b + reg * kRegisterBytes, 4);
    return v;
  };
  ToneMapConstants k{};
  k.lmLumMin = f(kRegLumMin);
  k.lmLumMax = f(kRegLumMax);
  k.lmLumAvg = f(kRegLumAvg);
  k.lwMaxLin = f(kRegWorldMaxLinear);
  k.lwMinLin = f(kRegWorldMinLinear);
  k.lumScale = f(kRegLumScale);
  k.bloomTexturePresent = i(kRegBloomPresent);
  k.whiteLevel = f(kRegWhiteLevel);
  k.shoulderStrength = f(kRegShoulderStrength);
  k.linearStrength = f(kRegLinearStrength);
  k.linearAngle = f(kRegLinearAngle);
  k.toeStrength = f(kRegToeStrength);
  k.toeNumerator = f(kRegToeNumerator);
  k.toeDenominator = f(kRegToeDenominator);
  k.linearWhite = f(kRegLinearWhite);
  k.tonemappedWhite = f(kRegTonemappedWhite);
  k.autoExposure = i(kRegAutoExposure);
  k.keyValue = f(kRegKeyValue);
  k.exposure = f(kRegExposure);
  k.exp2Exposure = f(kRegExp2Exposure);
  k.threshold = f(kRegThreshold);
  k.vignette = f(kRegVignette);
  k.vignetteAlpha = f(kRegVignetteAlpha);
  k.vignetteEnable = i(kRegVignetteEnable);
  for (uint32_t lane = 0; lane < 4; ++lane)
    k.brightnessContrastSatGamma[lane] = f(kRegBrightnessContrastSatGamma, lane);
  k.colourAdjustEnable = i(kRegColourAdjustEnable);
  k.colourAdjustIntPivotRcpGamma[0] = f(kRegColourAdjustPivotRcpGamma, 0);
  k.colourAdjustIntPivotRcpGamma[1] = f(kRegColourAdjustPivotRcpGamma, 1);
  k.colourGradingEnable = i(kRegColourGradingEnable);
  k.rcpColourGradingLut0Size = f(kRegRcpGradingSize);
  k.colourGradingAmount = f(kRegColourGradingAmount);
  k.checkFiniteEnable = i(kRegCheckFiniteEnable);
  k.checkNanEnable = i(kRegCheckNanEnable);
  k.technique = technique;
  // A zero or negative linear bound reads as the log of the smallest float
  // rather than minus infinity.
  k.lwMaxLog = std::log(k.lwMaxLin > 0.0f ? k.lwMaxLin : 1e-38f);
  // The log of 1e-38 is about -87.5, so both ends of the range stay finite. A NaN bound fails the
  // comparison and takes the same value.
  k.lwMinLog = std::log(k.lwMinLin > 0.0f ? k.lwMinLin : 1e-38f);
  return k;
}

void RegisterHdrKernels() {
  sd3d::RegisterPixelKernel("hdr_downscale4", Downscale4);
  sd3d::RegisterPixelKernel("hdr_debug_r32", DebugR32);
  sd3d::RegisterPixelKernel("hdr_luminance4",
                            [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                              return LuminanceOf4(inputs, in, out, [](float l) { return l; });
                            });
  sd3d::RegisterPixelKernel("hdr_log_luminance",
                            [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                              return LuminanceOf4(inputs, in, out, [](float l) { return std::log(l); });
                            });
  sd3d::RegisterPixelKernel("hdr_log10_luminance",
                            [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                              return LuminanceOf4(inputs, in, out, [](float l) { return std::log10(l); });
                            });
  for (uint32_t t = kFirstToneMapTechnique; t <= kLastToneMapTechnique; ++t) {
    // `t` is captured by value because the kernel outlives the loop; a captured reference would
    // point to a variable that is gone.
    sd3d::RegisterPixelKernel(ToneMapKernelName(t), [t](const sd3d::KernelInputs& inputs, const float(*in)[4],
                                                        float(*out)[4]) { return ToneMap(inputs, in, out, t); });
  }
}

// The names must match those in RegisterHdrKernels: a kernel added there but not here would stay
// registered.
void UnregisterHdrKernels() {
  for (const char* name :
       {"hdr_downscale4", "hdr_luminance4", "hdr_log_luminance", "hdr_log10_luminance", "hdr_debug_r32"}) {
    sd3d::RegisterPixelKernel(name, nullptr);
  }
  for (uint32_t t = kFirstToneMapTechnique; t <= kLastToneMapTechnique; ++t) {
    sd3d::RegisterPixelKernel(ToneMapKernelName(t), nullptr);
  }
}

}  // namespace HighDynamicRange
