// The recording device's screen kernels of the HDR stage, so that the
// passes of "hdr_effect" give real pixels: the pixel kernels
// "hdr_downscale4" (technique 0: the mean of four bilinear samples of view
// 0 at the texture coordinates plus the four sample offsets),
// "hdr_luminance4" (technique 1: the mean Rec. 709 luminance of the same
// four samples), "hdr_log_luminance" (technique 2: the natural log of that
// mean, minus infinity for an area of exact black), "hdr_log10_luminance"
// (technique 3: the same in log10) and "hdr_tone_map_5" to
// "hdr_tone_map_17" (techniques 5 to 17: ToneMapPixel of the scene in
// view 0, the bloom image in view 1 and the 256 x 4 luminance map in view
// 2, graded through the volume in view 3 and sampler 3 when grading is
// enabled), and "hdr_debug_r32" ("hdr_debug"
// technique 1: the first channel of view 0 as grey, alpha 1). Their vertex
// shaders use the built-in "copy" kernel (position, texture coordinates).
//
// Constants, constant buffer 0 of the pixel stage from byte 0, one 16-byte
// register a value, as the effect's pixel stages list them:
//   the luminance kernels: "c_avSampleOffsets", four float pairs packed;
//   the tone-map kernels: the registers of ToneMapRegister.
// A shorter buffer reads its missing registers as 0.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/postfx/tone_mapping.h"

namespace HighDynamicRange {

// The registers of the tone-map kernels, in the order the effect's pixel
// stages list their constants.
enum ToneMapRegister : uint32_t {
  kRegLumMin = 0,
  kRegLumMax,
  kRegLumAvg,
  kRegWorldMaxLinear,
  kRegWorldMinLinear,
  kRegLumScale,
  kRegBloomPresent,
  kRegWhiteLevel,
  kRegShoulderStrength,
  kRegLinearStrength,
  kRegLinearAngle,
  kRegToeStrength,
  kRegToeNumerator,
  kRegToeDenominator,
  kRegLinearWhite,
  kRegTonemappedWhite,
  kRegAutoExposure,
  kRegKeyValue,
  kRegExposure,
  kRegExp2Exposure,
  kRegThreshold,
  kRegVignette,
  kRegVignetteAlpha,
  kRegVignetteEnable,
  kRegBrightnessContrastSatGamma,
  kRegColourAdjustEnable,
  kRegColourAdjustPivotRcpGamma,
  kRegColourGradingEnable,
  kRegRcpGradingSize,
  kRegColourGradingAmount,
  kRegCheckFiniteEnable,
  kRegCheckNanEnable,
  kToneMapRegisters,
};
// The parameter each register holds.
const char* ToneMapRegisterParameter(uint32_t reg);

// The register block of a pass's constants, and back; the technique comes
// from the kernel's name and the world range's logs from its linear values.
std::vector<uint8_t> ToneMapRegisters(const ToneMapConstants& k);
// The same block written into `out` (kToneMapRegisterBytes), without
// allocating: the tone-map pass runs it every frame.
constexpr uint32_t kToneMapRegisterBytes = kToneMapRegisters * 16;
void WriteToneMapRegisters(const ToneMapConstants& k, uint8_t* out);
ToneMapConstants ToneMapConstantsFromRegisters(const uint8_t* bytes, uint32_t size, uint32_t technique);

// Registers the kernels; again replaces them with the same ones.
void RegisterHdrKernels();
void UnregisterHdrKernels();

}  // namespace HighDynamicRange
