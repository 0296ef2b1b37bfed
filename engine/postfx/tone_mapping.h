// The tone-mapping pass of the HDR stage as values: the filmic curve and its
// white, the choice of technique of "hdr_effect" by operator and
// auto-exposure mode, the names of the operators, techniques and the 39
// shader parameters, the block of constants the pass writes
// (ToneMapConstants, what the screen kernels read), the colour grading
// volume cut from a strip, and ToneMapParams, the versioned "pToneMap"
// parameter sources that materials read.
//
// Threads: pure functions; a ToneMapParams has one owner, written outside
// the render phase (its versions tell readers what changed).
// Bad input: operators without a name select technique 6 (11: 17); a
// grading strip whose height N is below 2 or whose width is not N x N
// gives no volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/modelparts/material_binding.h"

namespace HighDynamicRange {

class ExposureState;

// ShoulderStrength, LinearStrength, LinearAngle, ToeStrength, ToeNumerator,
// ToeDenominator, LinearWhite.
struct FilmicToneMapParams {
  float shoulderStrength = 0.22f;
  float linearStrength = 0.3f;
  float linearAngle = 0.1f;
  float toeStrength = 0.2f;
  float toeNumerator = 0.01f;
  float toeDenominator = 0.3f;
  float linearWhite = 11.2f;
};
static_assert(sizeof(FilmicToneMapParams) == 7 * sizeof(float));

// f(x) = (A x^2 + C B x + D E) / (A x^2 + B x + D F) - E/F.
float FilmicCurve(const FilmicToneMapParams& p, float x);
// f(LinearWhite) in float, in the order ((C B + W A) W + E D) / ((W A + B) W
// + F D) - E/F.
float TonemappedWhite(const FilmicToneMapParams& p);

constexpr uint32_t kTechniques = 18;
constexpr uint32_t kParameters = 39;
// Technique i of "hdr_effect".
const char* TechniqueName(uint32_t technique);
// Parameter i in the order the processor looks them up.
const char* ParameterName(uint32_t parameter);
// The debug name of an operator; null for values without one.
const char* OperatorName(uint32_t toneMapOperator);
// The technique an operator selects (the filmic operator 7 also by the
// auto-exposure mode).
uint32_t ToneMapTechnique(uint32_t toneMapOperator, uint32_t autoExposureMode);

// What the node gives the processor for the pass.
struct ToneMapSettings {
  float keyValue = 0.18f;
  float whiteLevel = 5.0f;
  float displayLumScale = 254.5f;
  float manualExposure = 0.0f;
  float exposureThreshold = 0.0f;
  uint32_t autoExposureMode = 2;
  uint32_t toneMapOperator = 7;
  FilmicToneMapParams filmic;
  float vignette = 0.0f;
  float vignetteAlpha = 1.0f;
  uint8_t vignetteEnable = 0;
  // Saturation, gamma, contrast, brightness, in this order.
  float colourAdjust[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  uint32_t colourGradingEnable = 0;
  float colourGradingAmount = 1.0f;
};

// The pass's constants, each the value of the parameter it is named after,
// in a block of 32-bit words (integers where the shader takes one).
struct ToneMapConstants {
  float lmLumMin, lmLumMax, lmLumAvg;
  float lwMaxLin, lwMinLin;
  float exposure, exp2Exposure, threshold;
  float keyValue, whiteLevel, lumScale;
  float shoulderStrength, linearStrength, linearAngle, toeStrength, toeNumerator, toeDenominator, linearWhite;
  float tonemappedWhite;
  int32_t autoExposure;
  float vignette, vignetteAlpha;
  int32_t vignetteEnable;
  int32_t colourAdjustEnable;
  float colourAdjustIntPivotRcpGamma[2];
  float brightnessContrastSatGamma[4];
  int32_t colourGradingEnable;
  float rcpColourGradingLut0Size;
  float colourGradingAmount;
  int32_t checkFiniteEnable, checkNanEnable;
  int32_t bloomTexturePresent;
  uint32_t technique;
  // The world range as natural logs, for the luminance map look-up.
  float lwMaxLog, lwMinLog;
};

// The constants of one pass from the node's settings and the exposure
// state; `gradingSize` is the grading volume's width N (0: no texture,
// which leaves grading disabled and the size 64).
ToneMapConstants MakeToneMapConstants(const ToneMapSettings& settings, const ExposureState& exposure, bool bloomPresent,
                                      uint32_t gradingSize);

// Rec. 709 luminance of a linear colour.
float Luminance709(const float rgb[3]);
// The exposure scale of the pass: 2^exposure (manual), key value over the
// adapted luminance (key value) or the key of the adapted luminance's log10
// over it (log10 luminance).
float ExposureScale(const ToneMapConstants& k);
// Where a luminance falls on the luminance map, 0..1 across its 256 bins.
float LuminanceMapCoordinate(const ToneMapConstants& k, float luminance);
// The colour grading volume as the tone-mapping pass reads it: red along
// its width, green along its height, blue along its depth.
class GradingTable {
 public:
  virtual ~GradingTable() = default;
  // The volume's colour at texture coordinates `uvw`; false when there is
  // no volume to read.
  virtual bool Lookup(const float uvw[3], float colour[4]) const = 0;
};
// The texture coordinate of a display value (clamped to 0..1) in a volume
// of 1 / `rcpSize` texels an axis: 0 and 1 fall on the centres of the
// first and last texels, so the table's corners are its end points.
float GradingCoordinate(float rcpSize, float value);

// One pixel of the tone-mapping pass at texture coordinates (u, v): the
// scene plus bloom (when present) through the constants' technique, then
// vignette, colour adjustment and, when grading is enabled and `grading`
// gives a colour, the grading table blended in by the grading amount
// (clamped to 0..1); alpha holds the result's luma (the anti-aliasing pass
// reads it). `mappedLog` is the luminance map at the pixel's luminance
// (technique 5 only). RGBM (17) keeps its multiplier in alpha instead.
void ToneMapPixel(const ToneMapConstants& k, const float scene[4], const float bloom[4], float mappedLog, float u,
                  float v, float out[4], const GradingTable* grading = nullptr);

// A colour grading volume of N x N x N 32-bit texels from a strip of N rows
// holding N slices of N texels side by side (rows `pitch` bytes apart):
// slice i, row j is the strip's row j from texel i x N. False (the volume
// emptied) when N < 2, the width is not N x N, the pitch is short or the
// rows run past the strip's `size` bytes.
bool GradingVolumeFromStrip(const uint8_t* strip, size_t size, uint32_t width, uint32_t height, uint32_t pitch,
                            std::vector<uint32_t>* volume);

// The tone-map parameters that materials read: nine scalars and two
// vectors, each a value record whose version starts at 1 and rises on a
// change. Attached to a material binding, it adds all eleven to the
// binding's default set and to every per-material set. Its records must
// outlive every set that holds them (the binding clears its sets when the
// source is removed).
class ToneMapParams final : public MaterialParameterSource {
 public:
  enum ScalarIndex : uint32_t {
    kExp2Exposure,
    kShoulderStrength,
    kLinearStrength,
    kLinearAngle,
    kToeStrength,
    kToeNumerator,
    kToeDenominator,
    kLinearWhite,
    kTonemappedWhite,
    kScalars
  };

  ToneMapParams();
  ToneMapParams(const ToneMapParams&) = delete;
  ToneMapParams& operator=(const ToneMapParams&) = delete;

  // value = 2^stops.
  void SetExposure(float stops);
  void SetFilmicParams(const FilmicToneMapParams& params);
  void SetColourAdjust(float saturation, float gamma, float contrast, float brightness);

  const FloatParamValue& Get(ScalarIndex i) const { return scalars_[i]; }
  // "pToneMap_colourAdjustInt_pivot_rcpGamma".
  const VectorParamValueA& PivotRcpGamma() const { return pivot_; }
  // "pToneMap_brightness_contrast_sat_gamma".
  const VectorParamValueA& BrightnessContrastSatGamma() const { return adjust_; }

  // The nine scalars into every set of the table, then the two vectors.
  void RegisterSources(MaterialParamBindings& parameters);
  void Contribute(MaterialParamBindings& parameters) override { RegisterSources(parameters); }

 private:
  void Store(ScalarIndex i, float value);

  FloatParamValue scalars_[kScalars];
  VectorParamValueA pivot_;
  VectorParamValueA adjust_;
};

}  // namespace HighDynamicRange
