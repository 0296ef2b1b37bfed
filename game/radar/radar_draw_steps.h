// The radar display renderer's fourteen draw steps of a view, in their
// fixed order, and the constants each step sets on its effect: the step's
// luminance factor times the view's luminance and the effect set's
// brightness, its shape scales, the view's pulse, size scale and world
// matrix, and for the plane the first sphere of the view.
// Pure; the render thread that draws the view.
#pragma once

#include <cstdint>

#include "game/radar/radar_display_source.h"
#include "game/radar/radar_effect_stages.h"
#include "src/core/maths/matrix.h"

enum class RadarDrawStep : int32_t {
  kPlanes,
  kSilhouettes,
  kStalks,
  kThinDashedStalks,
  kCubes,
  kHollowCubes,
  kPyramids,
  kHollowPyramids,
  kSpheres,
  kPlayers,
  kRangeIndicators,
  kBracketOverlays,
  kAsteroidOverlays,
  kSupercruiseOverlays,
};
constexpr int32_t kRadarDrawStepCount = 14;

// How a step draws one instance of its shape.
struct RadarStepShape {
  const char* effect;   // the effect the step sets up
  uint32_t primitives;  // quads (triangles for the player) per instance; the sphere's from its index count
  bool triangles;       // a triangle list, not quads
  bool alwaysRuns;      // drawn even with nothing listed
};
const RadarStepShape& RadarStepShapeOf(RadarDrawStep step);

// The effect set's defaults, as the graphics manager sets them.
struct RadarEffectDefaults {
  oVector4 colourMatrix[3] = {oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                              oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  float brightness = 1.0f;
  // One luminance factor each: planes; symbols, stalks and spheres
  // together; thin dashed stalks; silhouettes; players; range indicators;
  // brackets; asteroid overlays; supercruise overlays.
  float planeLuminance = 8.0f;
  float symbolLuminance = 8.0f;
  float thinStalkLuminance = 8.0f;
  float silhouetteLuminance = 8.0f;
  float playerLuminance = 8.0f;
  float rangeIndicatorLuminance = 8.0f;
  float bracketLuminance = 8.0f;
  float asteroidLuminance = 2.88f;
  float supercruiseLuminance = 1.25f;
  float radarRadius = radar_effects::kRadarRadius;
};

// What a view's record holds for its effects, written by each source it
// gathers (the last one gathered sets them).
struct RadarViewValues {
  float sizeScale = 0.5f;
  float luminance = 1.0f;
  float pulseCycle = 0.0f;
  float pulseSpeed = 0.0f;
  float ecmAlpha = 0.0f;
  float ecmRange = 0.0f;
  oMatrix44 worldMatrix = oMatrix44::Identity();
};

float RadarStepLuminanceFactor(const RadarEffectDefaults& defaults, RadarDrawStep step);
// The constants of one step's effect. viewProjection is the camera's
// matrix as RadarViewProjection gives it.
RadarEffectConstants RadarStepConstants(RadarDrawStep step, const RadarEffectDefaults& defaults,
                                        const RadarViewValues& view, const oMatrix44& viewProjection);
// The camera's view x projection when the radar's node is in world space;
// else the projection alone (the world matrix is then in camera space).
oMatrix44 RadarViewProjection(bool worldSpace, const oMatrix44& view, const oMatrix44& projection);

// The plane's sphere values from the first instance of the view's first
// sphere group: (x, 0.6 y, z, 0), its radius and (r, g, b, 0); all zero
// without one (null).
struct RadarPlaneSphere {
  oVector4 location = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  float radius = 0.0f;
  oVector4 colour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
};
RadarPlaneSphere RadarPlaneSphereOf(const RadarSphereInstance* first);
// The camera in the radar's own axes for the spheres: d = camera -
// translation row, then (d . row 0, d . row 1, d . row 2), not normalised.
oVector4 RadarSphereCameraPosition(const oVector4& camera, const oMatrix44& worldMatrix);
