// The stand-in shading of the body-class generator effects: one function per
// family of classes (body_class_table.h), evaluated per texel by the CPU
// kernels "bodyclass.<class index>.<technique>" and, for comparison, by plain loops.
// A family function takes the texel's point on the unit sphere, the class
// constants as the effect holds them and a colour-curve lookup, and gives
// the height, colour, emissive, flow and hotspot values of that point.
//
// Pure functions; any thread. Bad input: every loop has a fixed bound, so
// −1, NaN or huge constants give odd values but always end.
#pragma once

#include <cstdint>
#include <functional>

#include "galaxy/bodytextures/body_class_table.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace body_class_shading {

// Constant offsets of the class effects' pixel stages
// (data/standin/effects/bodyclasses).
namespace offsets {
constexpr uint32_t kSeed = 0, kCam = 16, kSphereScale = 32, kFreqLimit = 48, kSpheTextureSize = 64, kAvgWindFactor = 80,
                   kBandFreq = 96, kBandCoherancy = 112, kMinStormSize = 128, kMaxStormSize = 144, kBiasStormSize = 160,
                   kStormStrength = 176, kTurbulenceStrength = 192, kBandDepthScale = 208, kBandDepthPoleBias = 224,
                   kAvgColour = 240, kLiquidMaterial = 256, kLiquidCoverage = 272, kIceCoverage = 288,
                   kCloudCoverage = 304, kAtmosphereThickness = 320, kCollisionIndices = 336;
constexpr uint32_t kCurveSlot = 0, kSurfaceSlot = 1;
}  // namespace offsets

// The constants a family reads.
struct ClassConstants {
  uint32_t seed = 0;
  float bandFreq = 0.0f, bandCoherancy = 0.0f, minStormSize = 0.0f, maxStormSize = 0.0f, stormStrength = 0.0f,
        turbulenceStrength = 0.0f, bandDepthScale = 0.0f, bandDepthPoleBias = 0.0f;
  float liquidCoverage = 0.0f, iceCoverage = 0.0f, cloudCoverage = 0.0f;
  int32_t collisions[64] = {};
};

// What the effect samples: the colour-curve texture at (u, v) and, for the
// reference bodies, their surface texture at (u, v).
struct Samplers {
  std::function<void(float u, float v, float out[4])> curves;
  std::function<void(float u, float v, float out[4])> surface;
};

struct TexelValues {
  float height = 0.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float flow[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float hotspot = 0.0f;
};

// The values of class `info` at sphere point P.
void Shade(const BodyClassInfo& info, const ClassConstants& k, const Samplers& samplers, noise::Float3 P,
           TexelValues* out);

// The point of an equirectangular map texel: longitude (u − 0.5)·2π,
// colatitude v·π.
noise::Float3 MapPoint(float u, float v);

}  // namespace body_class_shading
