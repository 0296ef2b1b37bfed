/*
 * Takes a pixel from linear scene colour to display colour and prepares the values that step
 * needs. MakeToneMapConstants condenses the settings and the exposure state into one block, with
 * the technique already chosen. ToneMapPixel works from that block and its per-pixel inputs, in
 * the order exposure, operator, vignette, colour adjustment, grading, alpha. The technique numbers
 * tie the name table, ToneMapTechnique and the branches of ToneMapPixel together, so they have to
 * change together. ToneMapParams holds its own copy of the exposure, filmic and colour-adjustment
 * values for materials, filled through its setters and not from the block.
 */
#include "engine/postfx/tone_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/postfx/hdr_exposure.h"

namespace HighDynamicRange {

namespace {

// Indexed by technique number: entry 7 is the logarithmic operator, entry 17 the RGBM one. A name
// inserted in the middle would shift every later technique onto the wrong name.
const char* const kTechniqueNames[kTechniques] = {
    "Downscale4_f16_bilerp",
    "Lumina4_f16_bilerp",
    "LogLumina4_f16_bilerp",
    "Log10Lumina4_f16_bilerp",
    "ApplyMapping",
    "ApplyLogMapping",
    "ApplyToneMapping_LinearColor",
    "ApplyToneMapping_Logarithmic",
    "ApplyToneMapping_Exponential",
    "ApplyToneMapping_DragoLogarithmic",
    "ApplyToneMapping_Reinhard",
    "ApplyToneMapping_ReinhardModified",
    "ApplyToneMapping_FilmicALU",
    "ApplyToneMapping_FilmicU2_ManExposure",
    "ApplyToneMapping_FilmicU2_c_keyValueExposure",
    "ApplyToneMapping_FilmicU2_Log10LumExposure",
    "ApplyToneMapping_FilmicHPDuiker",
    "ApplyToneMapping_LinearColorRGBM",
};

const char* const kParameterNames[kParameters] = {
    "c_lmLumMin",
    "c_lmLumMax",
    "c_lmLumAvg",
    "c_lwMaxLin",
    "c_lwMinLin",
    "c_txLumMap",
    "c_lumScale",
    "c_txScreenBuffer",
    "c_txBloomTexture",
    "c_bloomTexturePresent",
    "c_whiteLevel",
    "c_luminanceSaturation",
    "c_bias",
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
    "c_avSampleOffsets",
    "c_vignette",
    "c_vignetteAlpha",
    "c_vignetteEnable",
    "c_brightness_contrast_sat_gamma",
    "c_colourAdjustEnable",
    "c_colourAdjustInt_pivot_rcpGamma",
    "c_colourGradingEnable",
    "c_colourGrading_LUT0",
    "c_rcpColourGrading_LUT0_Size",
    "c_colourGradingAmount",
    "c_checkFiniteEnable",
    "c_checkNanEnable",
};

// Indexed by operator value, which is not the technique number: operator 2 (DragoLogarithmic)
// selects technique 9 and operator 3 (Exponential) selects technique 8.
const char* const kOperatorNames[] = {
    "Disable",           "Logarithmic", "DragoLogarithmic", "Exponential",    "Reinhard",
    "ReinghardModified", "FilmicALU",   "Filmic",           "FilmicHPDuiker", "AdjustedHistogram",
};

}  // namespace

// At x = 0 the quotient is D E / (D F), which the last term cancels, so black stays at 0. This
// needs a non-zero toeStrength and toeDenominator.
float FilmicCurve(const FilmicToneMapParams& p, float x) {
  const float a = p.shoulderStrength, b = p.linearStrength, c = p.linearAngle;
  const float d = p.toeStrength, e = p.toeNumerator, f = p.toeDenominator;
  return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

// The defaults give 27.935 / 31.017 - 0.0333, about 0.867. Dividing the curve by this value brings
// an input of linearWhite to 1.
float TonemappedWhite(const FilmicToneMapParams& p) {
  const float w = p.linearWhite;
  return ((p.linearAngle * p.linearStrength + w * p.shoulderStrength) * w + p.toeNumerator * p.toeStrength) /
             ((w * p.shoulderStrength + p.linearStrength) * w + p.toeDenominator * p.toeStrength) -
         p.toeNumerator / p.toeDenominator;
}

const char* TechniqueName(uint32_t technique) { return technique < kTechniques ? kTechniqueNames[technique] : nullptr; }

const char* ParameterName(uint32_t parameter) { return parameter < kParameters ? kParameterNames[parameter] : nullptr; }

// The table ends at operator 9, so 11 gives null here although ToneMapTechnique has a case for it.
const char* OperatorName(uint32_t toneMapOperator) {
  return toneMapOperator < sizeof(kOperatorNames) / sizeof(kOperatorNames[0]) ? kOperatorNames[toneMapOperator]
                                                                              : nullptr;
}

// The results index kTechniqueNames and are compared as plain numbers in ToneMapPixel and
// LuminanceOperator.
uint32_t ToneMapTechnique(uint32_t toneMapOperator, uint32_t autoExposureMode) {
  switch (toneMapOperator) {
    case 1:
      return 7;
    case 2:
      return 9;
    case 3:
      return 8;
    case 4:
      return 10;
    case 5:
      return 11;
    case 6:
      return 12;
    case 7:
      // The three filmic techniques share one curve in ToneMapPixel; their different exposure
      // comes from ExposureScale, which reads the same mode. A mode that is neither manual nor key
      // value counts as log10 luminance in both places.
      return autoExposureMode == kManual ? 13 : (autoExposureMode == kKeyValue ? 14 : 15);
    case 8:
      return 16;
    case 9:
      return 5;
    case 11:
      return 17;
    // Operators 0 and 10 and values above 11 end here, with exposure applied but no curve.
    default:
      return 6;
  }
}

ToneMapConstants MakeToneMapConstants(const ToneMapSettings& s, const ExposureState& exposure, bool bloomPresent,
                                      uint32_t gradingSize) {
  // Zeroed first, because the finite and NaN check flags are not assigned below and have to read
  // as 0.
  ToneMapConstants c{};
  c.lmLumMin = exposure.LumMin();
  c.lmLumMax = exposure.LumMax();
  c.lmLumAvg = exposure.CurrentLuminance();
  c.lwMaxLin = exposure.WorldMaxLinear();
  c.lwMinLin = exposure.WorldMinLinear();
  c.exposure = s.manualExposure;
  c.exp2Exposure = std::exp2(s.manualExposure);
  c.threshold = s.exposureThreshold;
  c.keyValue = s.keyValue;
  c.whiteLevel = s.whiteLevel;
  c.lumScale = s.displayLumScale;
  c.shoulderStrength = s.filmic.shoulderStrength;
  c.linearStrength = s.filmic.linearStrength;
  c.linearAngle = s.filmic.linearAngle;
  c.toeStrength = s.filmic.toeStrength;
  c.toeNumerator = s.filmic.toeNumerator;
  c.toeDenominator = s.filmic.toeDenominator;
  c.linearWhite = s.filmic.linearWhite;
  c.tonemappedWhite = TonemappedWhite(s.filmic);
  c.autoExposure = static_cast<int32_t>(s.autoExposureMode);
  // Halved here, so a setting of 1 takes 0.5 x 0.5 = 0.25 off the factor in a corner, where the
  // squared distance from the centre is 0.5.
  c.vignette = 0.5f * s.vignette;
  c.vignetteAlpha = s.vignetteAlpha;
  c.vignetteEnable = s.vignetteEnable != 0 ? 1 : 0;
  c.colourAdjustEnable = 1;
  const float saturation = s.colourAdjust[0], gamma = s.colourAdjust[1], contrast = s.colourAdjust[2],
              brightness = s.colourAdjust[3];
  // The offset that keeps mid grey in place under contrast: with contrast 1.2 it is -0.1, and 0.5
  // x 1.2 - 0.1 is 0.5 again.
  c.colourAdjustIntPivotRcpGamma[0] = 0.5f - 0.5f * contrast;
  c.colourAdjustIntPivotRcpGamma[1] = 1.0f / gamma;
  // The packing order differs from that of the settings: saturation moves from slot 0 to slot 2,
  // gamma from 1 to 3. ToneMapPixel reads by these slots.
  c.brightnessContrastSatGamma[0] = brightness;
  c.brightnessContrastSatGamma[1] = contrast;
  c.brightnessContrastSatGamma[2] = saturation;
  c.brightnessContrastSatGamma[3] = gamma;
  // Without a volume there is nothing to grade by: an enabled pass would
  // blend toward the black of an empty slot.
  c.colourGradingEnable = s.colourGradingEnable != 0 && gradingSize != 0 ? 1 : 0;
  c.rcpColourGradingLut0Size = gradingSize != 0 ? 1.0f / static_cast<float>(gradingSize) : 1.0f / 64.0f;
  c.colourGradingAmount = s.colourGradingAmount;
  c.bloomTexturePresent = bloomPresent ? 1 : 0;
  c.technique = ToneMapTechnique(s.toneMapOperator, s.autoExposureMode);
  // Natural logs, unlike lwMaxLin and lwMinLin above; LuminanceMapCoordinate subtracts them from a
  // std::log.
  c.lwMaxLog = exposure.WorldMax();
  c.lwMinLog = exposure.WorldMin();
  return c;
}

float Luminance709(const float rgb[3]) { return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]; }

// The floor on the adapted luminance keeps a black scene from dividing by zero. For an adapted
// luminance of 1, the log10 mode gives 1.03 - 2 / 2.301, about 0.161; key value mode with 0.18 and
// a luminance of 0.5 gives 0.36.
float ExposureScale(const ToneMapConstants& k) {
  const float adapted = std::max(k.lmLumAvg, 1e-6f);
  switch (k.autoExposure) {
    case kManual:
      return k.exp2Exposure;
    case kKeyValue:
      return k.keyValue / adapted;
    default:
      return (1.03f - 2.0f / (2.0f + std::log10(adapted + 1.0f))) / adapted;
  }
}

float LuminanceMapCoordinate(const ToneMapConstants& k, float luminance) {
  const float range = k.lwMaxLog - k.lwMinLog;
  // Written as a negated test so that a NaN range returns 0 as well as an empty or reversed one.
  if (!(range > 0.0f)) return 0.0f;
  // With a log range of -2 to 4, a luminance of 1 has log 0 and lands at 2 / 6, about 0.33.
  const float t = (std::log(std::max(luminance, 1e-6f)) - k.lwMinLog) / range;
  return std::min(std::max(t, 0.0f), 1.0f);
}

namespace {

// A NaN passes through, since both comparisons with it are false; GradingCoordinate therefore
// makes its own test.
float Saturate(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// The luminance-based operators: display luminance from exposed luminance.
float LuminanceOperator(const ToneMapConstants& k, uint32_t technique, float le, float scale) {
  switch (technique) {
    case 7: {
      // The scene maximum gets the same exposure scale as le, so that the two are comparable and
      // le = top maps to 1. For example, le = 9 with top = 99 gives log10(10) / log10(100) = 0.5.
      const float top = std::max(k.lmLumMax * scale, 1e-6f);
      return std::log10(1.0f + le) / std::log10(1.0f + top);
    }
    case 8:
      return 1.0f - std::exp(-le);
    case 9: {
      const float top = std::max(k.lmLumMax * scale, 1e-6f);
      // The exponent is about 0.234. At le = top the power is 1 and the inner logarithm is ln(10),
      // which turns the log10 into a natural log, so the quotient is again 1.
      const float biasPower = std::log(0.85f) / std::log(0.5f);
      return std::log(le + 1.0f) / (std::log10(top + 1.0f) * std::log(2.0f + 8.0f * std::pow(le / top, biasPower)));
    }
    case 10:
      return le / (1.0f + le);
    default: {  // 11
      // whiteLevel is the luminance that reaches 1: with white 5, le = 5 gives 5 x 1.2 / 6 = 1.
      // Brighter values exceed 1 and are clamped later.
      const float white = std::max(k.whiteLevel, 1e-6f);
      return le * (1.0f + le / (white * white)) / (1.0f + le);
    }
  }
}

// The published ALU curve with the display gamma folded in, undone so that
// colour adjustment sees linear values.
float AluCurve(float e, float gamma) {
  // The clamp matters for inputs under 0.004: a slightly negative x makes the quotient negative,
  // and pow of that with a fractional gamma is NaN.
  const float x = std::max(0.0f, e - 0.004f);
  return std::pow((x * (6.2f * x + 0.5f)) / (x * (6.2f * x + 1.7f) + 0.06f), gamma);
}

}  // namespace

// For 16 texels an axis (rcpSize 0.0625), 0 maps to 0.03125 and 1 to 0.96875.
float GradingCoordinate(float rcpSize, float value) {
  const float x = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;  // NaN reads as 0
  return x * (1.0f - rcpSize) + 0.5f * rcpSize;
}

void ToneMapPixel(const ToneMapConstants& k, const float scene[4], const float bloom[4], float mappedLog, float u,
                  float v, float out[4], const GradingTable* grading) {
  float c[3];
  // Bloom is read only when its flag is set, so its contents don't matter otherwise.
  for (int i = 0; i < 3; ++i) c[i] = scene[i] + (k.bloomTexturePresent != 0 ? bloom[i] : 0.0f);
  const float scale = ExposureScale(k);
  float e[3];
  // The threshold is taken off after exposure, so it is in exposed units; the clamp keeps negative
  // values out of the operators.
  for (int i = 0; i < 3; ++i) e[i] = std::max(c[i] * scale - k.threshold, 0.0f);
  float t[3];
  const uint32_t technique = k.technique;
  const FilmicToneMapParams filmic{k.shoulderStrength, k.linearStrength, k.linearAngle, k.toeStrength,
                                   k.toeNumerator,     k.toeDenominator, k.linearWhite};
  const float gamma = k.brightnessContrastSatGamma[3];
  // The histogram path starts from the unexposed colour c, because the luminance map already holds
  // the display luminance, as a natural log.
  if (technique == 5) {
    const float l = Luminance709(c);
    const float ld = std::exp(mappedLog) / std::max(k.lumScale, 1e-6f);
    for (int i = 0; i < 3; ++i) t[i] = l > 0.0f ? c[i] * ld / l : 0.0f;
  } else if (technique >= 7 && technique <= 11) {
    const float le = Luminance709(e);
    const float ld = LuminanceOperator(k, technique, le, scale);
    // Scaling the three channels by one ratio keeps the hue while the luminance becomes ld. Black
    // has no ratio and stays black.
    for (int i = 0; i < 3; ++i) t[i] = le > 0.0f ? e[i] * ld / le : 0.0f;
  } else if (technique == 12 || technique == 16) {
    for (int i = 0; i < 3; ++i) t[i] = AluCurve(e[i], gamma);
  } else if (technique >= 13 && technique <= 15) {
    const float white = k.tonemappedWhite != 0.0f ? k.tonemappedWhite : 1.0f;
    for (int i = 0; i < 3; ++i) t[i] = FilmicCurve(filmic, e[i]) / white;
  } else {  // 6, 17
    for (int i = 0; i < 3; ++i) t[i] = e[i];
  }
  if (k.vignetteEnable != 0) {
    const float du = u - 0.5f, dv = v - 0.5f;
    const float f = std::pow(std::max(1.0f - k.vignette * (du * du + dv * dv), 0.0f), k.vignetteAlpha);
    for (int i = 0; i < 3; ++i) t[i] *= f;
  }
  // Saturation about the luminance, then into display space by 1/gamma,
  // contrast about 0.5 and brightness.
  const float l = Luminance709(t);
  const float saturation = k.brightnessContrastSatGamma[2];
  for (int i = 0; i < 3; ++i) {
    // A saturation of 0 gives grey at the luminance, while one above 1 can push a channel below
    // zero, so it is clamped before the power.
    float x = std::max(l + saturation * (t[i] - l), 0.0f);
    x = std::pow(Saturate(x), k.colourAdjustIntPivotRcpGamma[1]);
    x = x * k.brightnessContrastSatGamma[1] + k.colourAdjustIntPivotRcpGamma[0];
    out[i] = Saturate(x * k.brightnessContrastSatGamma[0]);
  }
  if (k.colourGradingEnable != 0 && grading != nullptr) {
    const float uvw[3] = {GradingCoordinate(k.rcpColourGradingLut0Size, out[0]),
                          GradingCoordinate(k.rcpColourGradingLut0Size, out[1]),
                          GradingCoordinate(k.rcpColourGradingLut0Size, out[2])};
    float graded[4];
    // When the look-up fails, the ungraded colour stays as it is.
    if (grading->Lookup(uvw, graded)) {
      const float amount = Saturate(k.colourGradingAmount);
      for (int i = 0; i < 3; ++i) out[i] = Saturate(out[i] + amount * (graded[i] - out[i]));
    }
  }
  if (technique == 17) {
    // The multiplier is rounded up to a step of 1/255 so that the stored colour can't exceed 1. A
    // peak of 1 gives ceil(42.5) = 43, so m is 43/255 and the channel about 0.988. The lower bound
    // keeps black from dividing by zero.
    const float m =
        std::max(std::ceil(Saturate(std::max({out[0], out[1], out[2]}) / 6.0f) * 255.0f) / 255.0f, 1.0f / 255.0f);
    for (int i = 0; i < 3; ++i) out[i] = Saturate(out[i] / (m * 6.0f));
    out[3] = m;
  } else {
    out[3] = 0.299f * out[0] + 0.587f * out[1] + 0.114f * out[2];
  }
}

bool GradingVolumeFromStrip(const uint8_t* strip, size_t size, uint32_t width, uint32_t height, uint32_t pitch,
                            std::vector<uint32_t>* volume) {
  volume->clear();
  // Widened to 64 bits so that the products below can't wrap before they are compared.
  const uint64_t n = height;
  if (strip == nullptr || n < 2 || uint64_t{width} != n * n || uint64_t{pitch} < uint64_t{width} * 4) return false;
  // The last row needs only its texels, not a full pitch. For N = 16 and a pitch of 1024 that is
  // 1024 x 15 + 1024 = 16384 bytes.
  if (uint64_t{pitch} * (n - 1) + uint64_t{width} * 4 > size) return false;
  volume->resize(n * n * n);
  for (uint64_t slice = 0; slice < n; ++slice) {
    for (uint64_t row = 0; row < n; ++row) {
      // For N = 16, slice 2, row 3 goes from byte 3 x pitch + 128 of the strip to texel 560 of the
      // volume.
      std::memcpy(volume->data() + (slice * n + row) * n, strip + row * pitch + slice * n * 4, n * 4);
    }
  }
  return true;
}

namespace {

// Names and defaults both follow the order of ScalarIndex, which the setters use to pick a record.
const char* const kScalarNames[ToneMapParams::kScalars] = {
    "pToneMapExp2Exposure",   "pToneMapShoulderStrength", "pToneMapLinearStrength",
    "pToneMapLinearAngle",    "pToneMapToeStrength",      "pToneMapToeNumerator",
    "pToneMapToeDenominator", "pToneMapLinearWhite",      "pToneMapTonemappedWhite"};
constexpr float kScalarDefaults[ToneMapParams::kScalars] = {1.0f, 0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f, 11.2f, 1.0f};

}  // namespace

ToneMapParams::ToneMapParams()
    : scalars_{FloatParamValue(kScalarNames[0]), FloatParamValue(kScalarNames[1]), FloatParamValue(kScalarNames[2]),
               FloatParamValue(kScalarNames[3]), FloatParamValue(kScalarNames[4]), FloatParamValue(kScalarNames[5]),
               FloatParamValue(kScalarNames[6]), FloatParamValue(kScalarNames[7]), FloatParamValue(kScalarNames[8])},
      pivot_("pToneMap_colourAdjustInt_pivot_rcpGamma"),
      adjust_("pToneMap_brightness_contrast_sat_gamma") {
  for (uint32_t i = 0; i < kScalars; ++i) {
    scalars_[i].value = kScalarDefaults[i];
    scalars_[i].header.version = 1;
  }
  pivot_.header.version = 1;
  adjust_.header.version = 1;
  SetColourAdjust(1.0f, 2.2f, 1.0f, 1.0f);
}

// An equal value is not set again, so readers don't see a change where there is none.
void ToneMapParams::Store(ScalarIndex i, float value) {
  if (scalars_[i].value != value) scalars_[i].Set(value);
}

void ToneMapParams::SetExposure(float stops) { Store(kExp2Exposure, std::exp2(stops)); }

void ToneMapParams::SetFilmicParams(const FilmicToneMapParams& p) {
  Store(kShoulderStrength, p.shoulderStrength);
  Store(kLinearStrength, p.linearStrength);
  Store(kLinearAngle, p.linearAngle);
  Store(kToeStrength, p.toeStrength);
  Store(kToeNumerator, p.toeNumerator);
  Store(kToeDenominator, p.toeDenominator);
  Store(kLinearWhite, p.linearWhite);
  // Depends on all seven parameters, so it is worked out anew with each call.
  Store(kTonemappedWhite, TonemappedWhite(p));
}

void ToneMapParams::SetColourAdjust(float saturation, float gamma, float contrast, float brightness) {
  float* pivot = pivot_.value.v;
  const float newPivot[4] = {0.5f - 0.5f * contrast, 1.0f / gamma, 0.0f, 0.0f};
  // Only the first two components can differ, as the others are zero. A new contrast or gamma
  // raises both records' versions; saturation or brightness alone raises only the second.
  if (newPivot[0] != pivot[0] || newPivot[1] != pivot[1]) ++pivot_.header.version;
  std::memcpy(pivot, newPivot, sizeof(newPivot));
  float* adjust = adjust_.value.v;
  const float newAdjust[4] = {brightness, contrast, saturation, gamma};
  if (std::memcmp(newAdjust, adjust, sizeof(newAdjust)) != 0) ++adjust_.header.version;
  std::memcpy(adjust, newAdjust, sizeof(newAdjust));
}

void ToneMapParams::RegisterSources(MaterialParamBindings& parameters) {
  // By reference, since the bindings get the address of the member; a copy would be gone after its
  // iteration.
  for (FloatParamValue& s : scalars_) parameters.AddSourceToAll(&s);
  parameters.ApplyVectorSourceToAll(&pivot_);
  parameters.ApplyVectorSourceToAll(&adjust_);
}

}  // namespace HighDynamicRange
