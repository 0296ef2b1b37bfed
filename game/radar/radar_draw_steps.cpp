/*
 * Turns a draw step into what its effect needs: a row of draw properties, a luminance factor and a
 * full set of constants merged from the effect set's defaults and the view's values.
 * RadarViewProjection supplies the matrix that RadarStepConstants takes, and RadarStepConstants
 * asks RadarStepLuminanceFactor for the step's share of the brightness. The plane's sphere and the
 * camera position for spheres are worked out apart from those constants. The functions keep no
 * state, so the result depends on the arguments and the constant tables alone.
 */
#include "game/radar/radar_draw_steps.h"

namespace {

// Indexed by the step's enum value, so the rows must stay in the enum's order; a new step needs
// its row at the same place and a higher count.
constexpr RadarStepShape kShapes[kRadarDrawStepCount] = {
    {"PlaneEffect", 1, false, false},           {"SilhouetteEffect", 1, false, false},
    {"StalkEffect", 1, false, false},           {"ThinDashedStalkEffect", 1, false, false},
    {"RadarSymbolEffect", 18, false, false},    {"RadarSymbolEffect", 12, false, false},
    {"RadarSymbolEffect", 15, false, false},    {"RadarSymbolEffect", 10, false, false},
    {"SphereEffect", 0, true, false},           {"PlayerEffect", 3, true, true},
    {"RangeIndicatorEffect", 1, false, true},   {"BracketOverlayEffect", 1, false, false},
    {"AsteroidOverlayEffect", 1, false, false}, {"SupercruiseOverlayEffect", 1, false, false},
};

const oVector4 kStalkScale(0.05f, 0.6f, 0.0f, 0.0f);
const oVector4 kCubeScale(0.01f, 0.02f, 0.01f, 0.0f);
const oVector4 kPyramidScale(0.015f, 0.03f, 0.015f, 0.0f);

}  // namespace

const RadarStepShape& RadarStepShapeOf(RadarDrawStep step) {
  const int32_t i = static_cast<int32_t>(step);
  // A value outside the enum falls back to row 0, the plane's, so the returned reference is valid
  // for any step.
  return kShapes[i >= 0 && i < kRadarDrawStepCount ? i : 0];
}

// The default branch serves stalks, full and hollow symbols and spheres, which share one factor; a
// new step without a case gets it too.
float RadarStepLuminanceFactor(const RadarEffectDefaults& defaults, RadarDrawStep step) {
  switch (step) {
    case RadarDrawStep::kPlanes:
      return defaults.planeLuminance;
    case RadarDrawStep::kSilhouettes:
      return defaults.silhouetteLuminance;
    case RadarDrawStep::kThinDashedStalks:
      return defaults.thinStalkLuminance;
    case RadarDrawStep::kPlayers:
      return defaults.playerLuminance;
    case RadarDrawStep::kRangeIndicators:
      return defaults.rangeIndicatorLuminance;
    case RadarDrawStep::kBracketOverlays:
      return defaults.bracketLuminance;
    case RadarDrawStep::kAsteroidOverlays:
      return defaults.asteroidLuminance;
    case RadarDrawStep::kSupercruiseOverlays:
      return defaults.supercruiseLuminance;
    default:
      return defaults.symbolLuminance;
  }
}

RadarEffectConstants RadarStepConstants(RadarDrawStep step, const RadarEffectDefaults& defaults,
                                        const RadarViewValues& view, const oMatrix44& viewProjection) {
  RadarEffectConstants c;
  c.viewProjection = viewProjection;
  c.worldMatrix = view.worldMatrix;
  for (int i = 0; i < 3; ++i) c.colourMatrix[i] = defaults.colourMatrix[i];
  c.pulseCycle = view.pulseCycle;
  c.pulseSpeed = view.pulseSpeed;
  // The three factors multiply: an asteroid factor of 2.88 with view luminance 0.5 and brightness
  // 1 gives 1.44.
  c.luminance = RadarStepLuminanceFactor(defaults, step) * view.luminance * defaults.brightness;
  c.sizeScale = view.sizeScale;
  c.radarRadius = defaults.radarRadius;
  // Scales a step does not set keep the effects' initial zero; the stalk
  // scale's height places every shape above or below the plane.
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  c.stalkScale = kStalkScale;
  // These zeros replace non-zero member defaults of RadarEffectConstants, such as a cube scale of
  // 0.01, so a step does not carry another shape's size.
  c.thinDashedStalkScale = zero;
  c.cubeScale = zero;
  c.radiusScale = zero;
  c.playerScale = zero;
  c.rangeIndicatorScale = zero;
  c.bracketOverlayScale = zero;
  c.overlayScale = zero;
  switch (step) {
    case RadarDrawStep::kSilhouettes:
      // The x value is also the width over which RadarCentreFade fades; the zero left in other
      // steps turns that fade off.
      c.radiusScale = oVector4(0.06f, 0.0f, 0.06f, 0.0f);
      break;
    case RadarDrawStep::kThinDashedStalks:
      // The height repeats kStalkScale's 0.6: with a different value the thin stalks would end
      // above or below the symbols they lead to.
      c.thinDashedStalkScale = oVector4(0.02f, 0.6f, 0.0f, 0.0f);
      break;
    case RadarDrawStep::kCubes:
    case RadarDrawStep::kHollowCubes:
    case RadarDrawStep::kSpheres:
      c.cubeScale = kCubeScale;
      break;
    case RadarDrawStep::kPyramids:
    case RadarDrawStep::kHollowPyramids:
      c.cubeScale = kPyramidScale;
      break;
    case RadarDrawStep::kPlayers:
      c.playerScale = oVector4(0.02f, 0.02f, 0.02f, 0.0f);
      break;
    case RadarDrawStep::kRangeIndicators:
      c.rangeIndicatorScale = oVector4(0.05f, 0.05f, 0.05f, 0.0f);
      break;
    case RadarDrawStep::kBracketOverlays:
      c.bracketOverlayScale = oVector4(0.045f, 0.045f, 1.0f, 0.0f);
      break;
    case RadarDrawStep::kAsteroidOverlays:
      c.overlayScale = oVector4(0.075f, 0.075f, 1.0f, 0.0f);
      break;
    case RadarDrawStep::kSupercruiseOverlays:
      c.overlayScale = oVector4(0.05f, 0.05f, 1.0f, 0.0f);
      break;
    default:
      break;
  }
  return c;
}

oMatrix44 RadarViewProjection(bool worldSpace, const oMatrix44& view, const oMatrix44& projection) {
  return worldSpace ? RowProduct(view, projection) : projection;
}

RadarPlaneSphere RadarPlaneSphereOf(const RadarSphereInstance* instance) {
  RadarPlaneSphere sphere;
  // The default radius of zero leaves no mark on the plane, because RadarPlanePixel tests for a
  // distance strictly below it.
  if (instance == nullptr) return sphere;
  const RadarSphereInstance& first = *instance;
  // The 0.6 is the stalk scale's height: the plane meets the sphere where
  // the stalks place it.
  sphere.location = oVector4(first.texcoord3[0], kStalkScale.y() * first.texcoord3[1], first.texcoord3[2], 0.0f);
  sphere.radius = first.texcoord3[3];
  sphere.colour = oVector4(first.texcoord2[0], first.texcoord2[1], first.texcoord2[2], 0.0f);
  return sphere;
}

oVector4 RadarSphereCameraPosition(const oVector4& camera, const oMatrix44& worldMatrix) {
  const oVector4 d = camera - worldMatrix.translation;
  // Projecting on the rows undoes the world rotation without a matrix inverse. This holds for
  // perpendicular rows of unit length; rows of length 2 would give coordinates four times too
  // large.
  return oVector4(Dot3f(d, worldMatrix.rows[0]), Dot3f(d, worldMatrix.rows[1]), Dot3f(d, worldMatrix.rows[2]), 0.0f);
}
