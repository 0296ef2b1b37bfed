// AtmosphereConstantWriter: the scattering constants the planet
// atmosphere layer writes into the global shader parameters before it
// draws a planet's surface, sky or clouds: the atmosphere's world matrix
// (the planet frame scaled by the planet scale times its squash), radii,
// camera and squash values, and, when the planet is lit by a primary light,
// the light and camera in the planet's object space, the seven scattering
// values (the instance's, or the layer's override values in override mode),
// the exponential decay term K_R C_R + K_M, the sample counts and the
// curve, balance, mid-point and noise settings.
//
// Parameters are looked up once by name in the globals; one the globals
// lack is never written (a layer without a primary light leaves the
// previous light and scattering values in place).
//
// Threads: the thread of the render context whose globals it writes.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "src/core/maths/matrix.h"

class o3dxEffect;
struct o3dxEffectParam;

namespace atmosphere_constants_detail {
// The frame's rotation rows with w cleared and its translation with w 1.
oMatrix44 CleanFrame(const oMatrix44& frame);
// The same without the translation.
oMatrix44 RotationOnly(const oMatrix44& frame);
}  // namespace atmosphere_constants_detail

class AtmosphereConstantWriter {
 public:
  enum Parameter : uint32_t {
    kPlanetCameraPosition = 0,
    kObjectRotationMatrix,
    kNumInScatter,
    kNumInScatterF,
    kNumOutScatter,
    kNumOutScatterF,
    kLightDirOS,
    kCamPosOS,
    kIntegralStart,
    kSquashScale,
    kSquashRotation,
    kInverseSquashRotation,
    kWorldMatrixAtmo,
    kInverseWorldMatrixAtmo,
    kInverseWorldMatrixPlanet,
    kKR,
    kKM,
    kE,
    kCR,
    kGM,
    kScaleH,
    kScaleL,
    kSurfaceGlowScale,
    kExponentialDecayTerm,
    kOutScatterScale4Pi,
    kEyeOutScatterBalance,
    kSampleMidPointBody,
    kSampleMidPointSilhouette,
    kNoiseParams,
    kCurveMultiplier,
    kCurveFalloff,
    kCurveOffset,
    kCurvePower,
    kInnerRadius,
    kOuterRadius,
    kParameterCount,
  };
  static const char* const kParameterNames[kParameterCount];

  explicit AtmosphereConstantWriter(o3dxEffect* globals);

  AtmosphereLayerSettings& Values() { return settings_; }
  const AtmosphereLayerSettings& Values() const { return settings_; }
  bool LastOverrideMode() const { return lastOverrideMode_; }
  const o3dxEffectParam* Handle(Parameter p) const { return params_[p]; }

  // Writes the constants for the instance seen from the camera; the light
  // part only when `light` is given (the primary light's direction).
  void Write(const AtmosphereInstance& instance, const oVector4& camera, const oVector4* light);
  // "gInverseWorldMatrixPlanet": the inverse of the unscaled planet frame
  // (rotation rows with w cleared, translation w 1).
  void WriteInversePlanetFrame(const oMatrix44& frame);

 private:
  void Float(Parameter p, float value);
  void Int(Parameter p, int32_t value);
  void Vector(Parameter p, float x, float y, float z, float w = 0.0f);
  void Rows3(Parameter p, const oMatrix44& m);
  void Rows4(Parameter p, const oMatrix44& m);

  o3dxEffect* globals_;
  const o3dxEffectParam* params_[kParameterCount] = {};
  AtmosphereLayerSettings settings_;
  bool lastOverrideMode_ = false;
};
