// What the radar display's effects compute per vertex and per pixel, as
// plain functions over one instance's values and the renderer's constants:
// where a contact's display position lands in the radar's local space, the
// shapes of symbols, stalks, silhouettes, brackets, overlays, spheres, the
// player mark and the range indicator, and how the pulse ring, the
// luminance and the colour matrix act on them. The recording device's
// "radar" kernels draw with these; the effect definitions compute the same.
//
// Notation: p is the instance's display position (the radar's edge at
// distance 1), s the size scale, R the radar radius, SY the stalk scale's
// second float, L the luminance and t the instance's time.
// Pure; any thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace radar_effects {
constexpr float kRadarRadius = 0.645f;
constexpr float kPulseCycle = 3.0f;
constexpr float kPulseSpeed = 10.0f;
// The rings start 250 units into each cycle.
constexpr float kPulseStart = 250.0f;
// A position level with the plane (|p.y| below this) draws a flat symbol.
constexpr float kFlatSymbol = 0.00001f;
constexpr float kRangeArcStart = 4.35f;
constexpr float kRangeArcSpan = 0.705f;
}  // namespace radar_effects

// The constants the renderer sets on the radar effects (their initial
// values are those of the effects' definitions: a scale no step sets is
// zero).
struct RadarEffectConstants {
  oMatrix44 worldMatrix = oMatrix44::Identity();
  oMatrix44 viewProjection = oMatrix44::Identity();
  oVector4 colourMatrix[3] = {oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                              oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  float pulseCycle = radar_effects::kPulseCycle;
  float pulseSpeed = radar_effects::kPulseSpeed;
  float luminance = 1.0f;
  float sizeScale = 0.5f;
  float radarRadius = radar_effects::kRadarRadius;
  oVector4 stalkScale = oVector4(0.05f, 0.6f, 0.0f, 0.0f);
  oVector4 thinDashedStalkScale = oVector4(0.02f, 0.6f, 0.0f, 0.0f);
  oVector4 cubeScale = oVector4(0.01f, 0.02f, 0.01f, 0.0f);
  oVector4 radiusScale = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 playerScale = oVector4(0.02f, 0.02f, 0.02f, 0.0f);
  oVector4 rangeIndicatorScale = oVector4(0.05f, 0.05f, 0.05f, 0.0f);
  oVector4 bracketOverlayScale = oVector4(0.045f, 0.045f, 1.0f, 0.0f);
  // The asteroid's or the supercruise overlay's scale, by the step drawn.
  oVector4 overlayScale = oVector4(0.075f, 0.075f, 1.0f, 0.0f);
};

// A colour and its alpha as a pixel stage writes them.
struct RadarPixel {
  oVector4 colour;  // r, g, b (w 0)
  float alpha = 0.0f;
};

// --- common rules ------------------------------------------------------------

// r * M0 + g * M1 + b * M2 over the first three floats of each row; alpha
// (w) passes unchanged.
oVector4 RadarColourTransform(const oVector4 (&matrix)[3], const oVector4& colour);
// fmod(t * speed * 1000, speed * cycle * 1000) + 250; the remainder keeps
// the sign of t. A cycle or speed of zero leaves the ring at its start.
float RadarPulsePosition(float time, float pulseSpeed, float pulseCycle);
// The ring's intensity at plane distance d: max(1 - |P - D| * 0.0005, 0)
// with D = 1000 + 500 * 10^(6.56 d - 1).
float RadarRingIntensity(float pulsePosition, float planeDistance);
// (p.x R s, p.y SY s, p.z R s); with pullBack a position beyond the edge
// is first moved onto it (p / |p|).
oVector4 RadarSpacePoint(const RadarEffectConstants& c, const oVector4& p, bool pullBack);
// The point's distance from the centre on the plane: |(x, z)|.
float RadarPlaneDistance(const oVector4& local);
// min(|d - R / 2| / |radiusScale.x|, 1); a zero scale does not fade (1).
float RadarCentreFade(float planeDistance, float radarRadius, float radiusScaleX);
// x * row 0 + y * row 1 + z * row 2 + row 3 of the world matrix, times the
// view-projection matrix (row vectors).
oVector4 RadarLocalToClip(const RadarEffectConstants& c, const oVector4& local);

// --- vertex stages (local points) -------------------------------------------

// A symbol vertex (x, y, z, w) of its layer: the layer factor
// ((layer value - 1) * 50 + 1) * 0.035 scales the shape by the cube scale
// around p; the shape's height fades in over |p.y| up to 0.01, and a symbol
// below the plane hangs mirrored.
oVector4 RadarSymbolPoint(const RadarEffectConstants& c, const oVector4& p, const oVector4& vertex, float layerValue);
float RadarSymbolLayerFactor(float layerValue);
// A stalk vertex (side, height): across by the stalk scale (or the thin
// dashed stalk's), up to the pulled-back position's height.
oVector4 RadarStalkPoint(const RadarEffectConstants& c, const oVector4& p, float side, float height,
                         const oVector4& stalkScale);
// A silhouette corner (x, z) around the pulled-back position, on the plane.
oVector4 RadarSilhouettePoint(const RadarEffectConstants& c, const oVector4& p, float x, float z);
// The player triangle's vertex (x, z) of its layer at the centre, grown by
// clamp(firstStep / displayRange + 0.25, 0, 1).
oVector4 RadarPlayerPoint(const RadarEffectConstants& c, float x, float z, float layerValue, float firstStep,
                          float displayRange);
// Where the range indicator stands on its arc: 4.35 + 0.705 r radians with
// r = (displayRange - firstStep) / (lastStep - firstStep), and 4.35 for a
// table of one step.
float RadarRangeIndicatorAngle(float displayRange, float firstStep, float lastStep);
// A range indicator corner (x, y, z); recordScale is the record's third
// float of texcoord1 (1.0).
oVector4 RadarRangeIndicatorPoint(const RadarEffectConstants& c, const oVector4& vertex, float displayRange,
                                  float firstStep, float lastStep, float recordScale);
// A bracket corner (x, y); lift is the record's second value (the bracket
// value), which stretches the bracket upward.
oVector4 RadarBracketPoint(const RadarEffectConstants& c, const oVector4& p, float x, float y, float lift);
// An overlay corner (x, y) of the asteroid or supercruise overlay, scaled
// by its overlay scale and turned by t * spin * 10 + angle, around the
// pulled-back position.
oVector4 RadarOverlayPoint(const RadarEffectConstants& c, const oVector4& p, float x, float y, float overlayScale,
                           float time, float spin, float angle);
// A plane corner (x, z) of plane index 0 or 1, with the power-on shake of
// the second plane and its fade: the phase a = frac(min(parameter 1, 4.5)
// x 0.2) shakes the plane along the first plane vector, then along
// normalised (vector 0 + 0.25 vector 1), by index x 0.05, and fades it
// from 1 to 0.5 and, after a pause, to 0.
struct RadarPlaneCorner {
  oVector4 local;
  float fade = 1.0f;
};
RadarPlaneCorner RadarPlanePoint(const RadarEffectConstants& c, float x, float z, float planeIndex,
                                 const oVector4& planeVector0, const oVector4& planeVector1, float parameter1);
// A unit-sphere vertex of a sphere of the given radius at p.
oVector4 RadarSpherePoint(const RadarEffectConstants& c, const oVector4& p, const oVector4& vertex, float radius);

// --- pixel stages ------------------------------------------------------------

// A symbol's pixel: h the ring intensity, f the centre fade, w the vertex's
// fourth value (-1 on the raised inner layer of the hollow shapes).
RadarPixel RadarSymbolPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float f, float w);
// A stalk's pixel at its across coordinate u.
RadarPixel RadarStalkPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u);
// A thin dashed stalk's pixel at (u, v) of a stalk of height p.y.
RadarPixel RadarThinStalkPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u, float v,
                               float py);
// A silhouette's pixel at the corner coordinates (u, v).
RadarPixel RadarSilhouettePixel(const RadarEffectConstants& c, const oVector4& colour, float h, float f, float u,
                                float v);
// The player mark's pixel.
RadarPixel RadarPlayerPixel(const RadarEffectConstants& c, const oVector4& colour, float h);
// The range indicator's pixel: its constant colour transformed, alpha 1.
RadarPixel RadarRangeIndicatorPixel(const RadarEffectConstants& c);
// The two opposite corner brackets: 1 within 0.075 of an edge, outside the
// band 0.45 to 0.55 along it, in the quadrants where u and v lie on the
// same side of 0.5.
float RadarBracketMask(float u, float v);
RadarPixel RadarBracketPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u, float v);

// The asteroid overlay's pixel: the diffuse sample brightened towards the
// radar's edge (which comes in from 1.15 to 0.9 as the display range goes
// from 500 m to 800 m) and faded past it; n = |p|, not pulled back. Its
// alpha, as every overlay's, is the alpha sample with the ring on it.
RadarPixel RadarAsteroidOverlayPixel(const RadarEffectConstants& c, const oVector4& diffuse, float alphaSample, float h,
                                     float n, float displayRange, float overlayScale);
// The supercruise overlay's pixel: ((diffuse + 0.1) x colour x 2) squared,
// times 40 where the diffuse channels sum above 1.2, else 8, then 0.25.
RadarPixel RadarSupercruiseOverlayPixel(const RadarEffectConstants& c, const oVector4& diffuse, float alphaSample,
                                        float h, const oVector4& colour);
// A sphere's pixel at the local fragment position: the lines sample lit at
// the rim towards the view of the centre, faded away from the plane, and
// nothing outside the radar's disc.
RadarPixel RadarSpherePixel(const RadarEffectConstants& c, const oVector4& fragment, const oVector4& centre,
                            const oVector4& p, const oVector4& lines, const oVector4& colour);

// The plane's start-up glitch at (u, v): the texture space in 10 x 10
// tiles, each shifted by a step of its own (whole tenths once it moves
// clearly) from two hashes of the tile and the first plane vector's first
// float, against the threshold q (the second plane parameter: close to 1
// hardly any tile moves). A still tile that a neighbour moves into loses
// its alpha sample.
struct RadarPlaneGlitch {
  float du = 0.0f;  // the samples are taken at (u + du, v + dv)
  float dv = 0.0f;
  bool clearAlpha = false;
};
RadarPlaneGlitch RadarPlaneGlitchAt(float u, float v, float planeVector0X, float threshold);

// The plane's values beyond the common constants.
struct RadarPlaneValues {
  float ecmAlpha = 0.0f;
  float ecmRange = 0.0f;
  oVector4 sphereLocation = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  float sphereRadius = 0.0f;
  oVector4 sphereColour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
};
// The plane's pixel at (u, v) from its two samples as read: colour where
// the alpha sample's red exceeds 0.01, the jamming tint in the ECM disc,
// the stepped pulse ring inside the radius, the sphere's mark, then the
// second plane's red glow (times its fade) or the first plane's red times
// (1 - fade). When the start-up glitch clears the alpha sample
// (alphaCleared) the alpha starts from 0 while the colour still follows
// the sample as read.
RadarPixel RadarPlanePixel(const RadarEffectConstants& c, const RadarPlaneValues& values, float u, float v,
                           const oVector4& diffuse, const oVector4& alphaSample, float time, float planeIndex,
                           float fade, bool alphaCleared = false);
