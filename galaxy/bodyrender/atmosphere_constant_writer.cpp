/*
 * Fills the atmosphere shader constants of one shared effect from an instance, the camera and an
 * optional light. The constructor looks up every parameter once, and the small typed helpers then
 * write through the stored handles. Write sends radii and matrices first and stops there without a
 * light; with one it goes on to object-space vectors and the scattering values.
 * WriteInversePlanetFrame stands apart and has to be called for its own constant. Without an
 * effect, both writes do nothing.
 */
#include "galaxy/bodyrender/atmosphere_constant_writer.h"

#include "engine/renderer/effect_values.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace atmosphere_constants_detail {

// Forces the fourth lanes to 0, 0, 0 and 1, whatever the frame carried there, so that the result
// is a plain affine matrix and can be inverted as one. A row of (1, 0, 0, 7) becomes (1, 0, 0, 0).
oMatrix44 CleanFrame(const oMatrix44& frame) {
  oMatrix44 m = frame;
  for (int r = 0; r < 3; ++r) m.rows[r] = oVector4(frame.rows[r].x(), frame.rows[r].y(), frame.rows[r].z(), 0.0f);
  m.translation = oVector4(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
  return m;
}

// Only the translation is removed. Any scale in the three rows stays, so the frame has to be free
// of scale for the result to be a true rotation.
oMatrix44 RotationOnly(const oMatrix44& frame) {
  oMatrix44 m = CleanFrame(frame);
  m.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

}  // namespace atmosphere_constants_detail

// The constructor pairs name p with handle p, so this order must match the Parameter enumerators.
// A new parameter needs its name at the same position, or values end up in the wrong constants.
const char* const AtmosphereConstantWriter::kParameterNames[kParameterCount] = {
    "gPlanetCameraPosition",
    "gObjectRotationMatrix",
    "gNumInScatter",
    "gNumInScatterF",
    "gNumOutScatter",
    "gNumOutScatterF",
    "gAtmoLightDirOS",
    "gAtmoCamPosOS",
    "gAtmoIntegralStart",
    "gPlanetSquashScale",
    "gPlanetSquashRotation",
    "gPlanetInverseSquashRotation",
    "gWorldMatrixAtmo",
    "gInverseWorldMatrixAtmo",
    "gInverseWorldMatrixPlanet",
    "gAtmo2_K_R",
    "gAtmo2_K_M",
    "gAtmo2_E",
    "gAtmo2_C_R",
    "gAtmo2_G_M",
    "gAtmo2_Scale_H",
    "gAtmo2_Scale_L",
    "gAtmo2_Surface_Glow_Scale",
    "gAtmo2_ExponentialDecayTerm",
    "gAtmo2_OutScatterScale_4PI",
    "gAtmo2_EyeOutScatterBalance",
    "gAtmo2_SampleMidPointParamsBody",
    "gAtmo2_SampleMidPointParamsSilhouette",
    "gAtmo2_NoiseParams",
    "gAtmo2_CurveControl_Multiplier",
    "gAtmo2_CurveControl_Falloff",
    "gAtmo2_CurveControl_Offset",
    "gAtmo2_CurveControl_Power",
    "gAtmosphereInnerRadius",
    "gAtmosphereOuterRadius",
};

AtmosphereConstantWriter::AtmosphereConstantWriter(o3dxEffect* globals) : globals_(globals) {
  if (globals_ == nullptr) return;
  for (uint32_t p = 0; p < kParameterCount; ++p) params_[p] = globals_->FindParameter(kParameterNames[p], true);
}

void AtmosphereConstantWriter::Float(Parameter p, float value) {
  effect_values::WriteFloat(globals_, params_[p], value);
}

void AtmosphereConstantWriter::Int(Parameter p, int32_t value) { effect_values::WriteInt(globals_, params_[p], value); }

void AtmosphereConstantWriter::Vector(Parameter p, float x, float y, float z, float w) {
  effect_values::WriteVector(globals_, params_[p], x, y, z, w);
}

// Packs the first three rows and leaves the translation out, which suits the rotation matrices
// sent this way. Row 1, lane 2 lands at index 6.
void AtmosphereConstantWriter::Rows3(Parameter p, const oMatrix44& m) {
  float rows[12];
  for (int r = 0; r < 3; ++r)
    for (int lane = 0; lane < 4; ++lane) rows[4 * r + lane] = m.rows[r].Lane(lane);
  effect_values::WriteMatrix3x4(globals_, params_[p], rows);
}

// Packs all four rows one after another, so row 3, lane 1 lands at index 13.
void AtmosphereConstantWriter::Rows4(Parameter p, const oMatrix44& m) {
  float rows[16];
  for (int r = 0; r < 4; ++r)
    for (int lane = 0; lane < 4; ++lane) rows[4 * r + lane] = m.Row(r).Lane(lane);
  effect_values::WriteMatrix4x4(globals_, params_[p], rows);
}

void AtmosphereConstantWriter::WriteInversePlanetFrame(const oMatrix44& frame) {
  if (globals_ == nullptr) return;
  // The inverse of the frame alone, without planet or squash scale, unlike the inverse atmosphere
  // matrix in Write. Write does not touch this constant.
  Rows4(kInverseWorldMatrixPlanet, atmosphere_constants_detail::CleanFrame(frame).Inverse());
}

void AtmosphereConstantWriter::Write(const AtmosphereInstance& instance, const oVector4& camera,
                                     const oVector4* light) {
  if (globals_ == nullptr) return;
  // Scale goes into this matrix only. The rotation below comes from the unscaled frame, so that
  // the light direction is not stretched by it.
  const oMatrix44 world = AtmosphereWorldMatrix(instance.frame, instance.planetScale, instance.squashScale);
  const oMatrix44 rotation = atmosphere_constants_detail::RotationOnly(instance.frame);
  const oVector4& s = instance.squashScale;
  Float(kInnerRadius, instance.innerRadius);
  Float(kOuterRadius, instance.outerRadius);
  Vector(kPlanetCameraPosition, camera.x(), camera.y(), camera.z());
  Vector(kSquashScale, s.x(), s.y(), s.z());
  Rows3(kSquashRotation, rotation);
  Rows3(kInverseSquashRotation, rotation.Inverse());
  Rows4(kWorldMatrixAtmo, world);
  // Inverted once and used twice, for the constant and for the camera position below, so that both
  // agree.
  const oMatrix44 inverseWorld = world.Inverse();
  Rows4(kInverseWorldMatrixAtmo, inverseWorld);
  // Without a light, the object-space vectors, the scattering constants and the recorded override
  // mode all keep their values from an earlier call.
  if (light == nullptr) return;

  // Into object space: the light by the transposed rotation, the camera
  // through the inverse world matrix.
  const oVector4 l = *light;
  // For a rotation the transpose is the inverse, so a dot product with each row is enough. With
  // rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1), a light of (0, 1, 0) becomes (1, 0, 0).
  Vector(kLightDirOS, Dot3(l, rotation.rows[0]).x(), Dot3(l, rotation.rows[1]).x(), Dot3(l, rotation.rows[2]).x());
  // The 1 in w makes the translation count, as the camera is a point; the light above is a
  // direction and is only rotated.
  const oVector4 cameraOS = inverseWorld.TransformVector4(oVector4(camera.x(), camera.y(), camera.z(), 1.0f));
  Vector(kCamPosOS, cameraOS.x(), cameraOS.y(), cameraOS.z(), cameraOS.w());
  Float(kIntegralStart, settings_.integralStart);
  Rows3(kObjectRotationMatrix, rotation);

  // Combines the writer's own settings with the scattering of this instance, so it is computed
  // again for each instance and not kept between calls.
  const AtmosphereScatteringConstants k = ComputeScatteringConstants(settings_, instance.scattering);
  Float(kKR, k.kR);
  Float(kKM, k.kM);
  Float(kE, k.e);
  Vector(kCR, k.cR[0], k.cR[1], k.cR[2]);
  Float(kGM, k.gM);
  Float(kScaleL, k.scaleL);
  Float(kSurfaceGlowScale, k.surfaceGlowScale);
  Vector(kExponentialDecayTerm, k.exponentialDecayTerm[0], k.exponentialDecayTerm[1], k.exponentialDecayTerm[2]);
  Float(kScaleH, k.scaleH);
  Float(kCurveMultiplier, k.curveMultiplier);
  Float(kCurveFalloff, k.curveFalloff);
  Float(kCurveOffset, k.curveOffset);
  Float(kCurvePower, k.curvePower);
  Float(kOutScatterScale4Pi, k.outScatterScale4Pi);
  // Only two components carry values here and in the next three vectors; the third is filled with
  // 0.
  Vector(kEyeOutScatterBalance, k.eyeOutScatterBalance[0], k.eyeOutScatterBalance[1], 0.0f);
  Vector(kSampleMidPointBody, k.sampleMidPointBody[0], k.sampleMidPointBody[1], 0.0f);
  Vector(kSampleMidPointSilhouette, k.sampleMidPointSilhouette[0], k.sampleMidPointSilhouette[1], 0.0f);
  Vector(kNoiseParams, k.noiseParams[0], k.noiseParams[1], 0.0f);
  // The scatter counts are sent as floats here and as integers below, each form to its own
  // parameter.
  Float(kNumInScatterF, k.inScatterF);
  Float(kNumOutScatterF, k.outScatterF);
  Int(kNumInScatter, k.inScatter);
  Int(kNumOutScatter, k.outScatter);
  // Recorded only after a complete write, so it names the mode of the scattering constants last
  // sent.
  lastOverrideMode_ = settings_.overrideMode;
}
