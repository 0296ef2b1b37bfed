/*
 * Computes the radar's vertex positions and pixel colours on the CPU from one instance's values
 * and the shared constants. Vertex functions turn a display position into a point in the radar's
 * local space, which RadarLocalToClip carries through the world and view-projection matrices. For
 * the pixels, RadarPulsePosition feeds RadarRingIntensity, whose result enters many pixel
 * functions as h and mostly raises their alpha. The plane differs: it has its own stepped ring, a
 * shake in RadarPlanePoint and a tile glitch whose result is passed to RadarPlanePixel. Nothing is
 * stored between calls.
 */
#include "game/radar/radar_effect_stages.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN passes through both comparisons unchanged, so a quotient that may be 0/0 has to be tested
// before it is clamped.
float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
// -1, 0 or +1, as the effects' sign().
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
// Rounds down for negative input too, so -0.25 gives 0.75 and patterns built on it run on evenly
// through zero.
float Frac(float x) { return x - std::floor(x); }

// A position beyond the radar's edge moved onto it.
oVector4 PullBack(const oVector4& p) {
  const float length = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
  // Positions inside the edge keep their length, and the division below runs with a length above
  // 1, so the centre cannot divide by zero.
  if (!(length > 1.0f)) return p;
  return oVector4(p.x() / length, p.y() / length, p.z() / length, p.w());
}

// The scale multiplies the colour after the matrix and leaves alpha alone. The colour is not
// clamped, so values above 1 or below 0 reach the caller.
RadarPixel Pixel(const RadarEffectConstants& c, const oVector4& colour, float scale, float alpha) {
  RadarPixel pixel;
  const oVector4 rgb = RadarColourTransform(c.colourMatrix, colour);
  pixel.colour = oVector4(rgb.x() * scale, rgb.y() * scale, rgb.z() * scale, 0.0f);
  pixel.alpha = alpha;
  return pixel;
}

}  // namespace

oVector4 RadarColourTransform(const oVector4 (&matrix)[3], const oVector4& colour) {
  const oVector4 rgb = colour.x() * matrix[0] + colour.y() * matrix[1] + colour.z() * matrix[2];
  return oVector4(rgb.x(), rgb.y(), rgb.z(), colour.w());
}

float RadarPulsePosition(float time, float pulseSpeed, float pulseCycle) {
  const float period = pulseSpeed * pulseCycle * 1000.0f;
  // A zero period would make fmod return NaN. With speed 10 and cycle 3 the period is 30000, so
  // time 3.5 gives 35000 mod 30000 + 250 = 5250.
  if (period == 0.0f) return radar_effects::kPulseStart;
  return std::fmod(time * pulseSpeed * 1000.0f, period) + radar_effects::kPulseStart;
}

float RadarRingIntensity(float pulsePosition, float planeDistance) {
  // The ring value grows exponentially with distance, so a pulse moving at a steady rate crosses
  // the outer part of the plane more slowly than the middle.
  const float ring = 1000.0f + 500.0f * std::pow(10.0f, 6.56f * planeDistance - 1.0f);
  // Falls to zero 2000 units from the ring: at the centre the ring value is 1050, so a pulse at
  // 250 gives 1 - 800 * 0.0005 = 0.6.
  return std::max(1.0f - std::fabs(pulsePosition - ring) * 0.0005f, 0.0f);
}

oVector4 RadarSpacePoint(const RadarEffectConstants& c, const oVector4& p, bool pullBack) {
  const oVector4 q = pullBack ? PullBack(p) : p;
  const float rs = c.radarRadius * c.sizeScale;
  // Height uses the stalk scale, not the radius. With radius 0.645, size 0.5 and stalk height 0.6,
  // (1, 0.5, 0) lands at (0.3225, 0.15, 0).
  return oVector4(q.x() * rs, q.y() * c.stalkScale.y() * c.sizeScale, q.z() * rs, 1.0f);
}

float RadarPlaneDistance(const oVector4& local) { return std::sqrt(local.x() * local.x() + local.z() * local.z()); }

float RadarCentreFade(float planeDistance, float radarRadius, float radiusScaleX) {
  // The symbols' effect never gets a radius scale: there the quotient is
  // infinite, and nothing fades.
  if (radiusScaleX == 0.0f) return 1.0f;
  // The fade is strongest at half the radar radius, where it reaches 0, and recovers on both
  // sides. With radius 0.645 and scale 0.06, distance 0.3525 gives 0.03 / 0.06 = 0.5. The size
  // scale does not enter, so this circle is the disc's edge at size 0.5.
  return std::min(std::fabs(planeDistance - radarRadius * 0.5f) / std::fabs(radiusScaleX), 1.0f);
}

oVector4 RadarLocalToClip(const RadarEffectConstants& c, const oVector4& local) {
  const oVector4 world = c.worldMatrix.TransformPoint(oVector4(local.x(), local.y(), local.z(), 1.0f));
  // Resetting w to 1 makes the matrix's translation row count exactly once, whatever w the world
  // point came back with.
  return c.viewProjection.TransformVector4(oVector4(world.x(), world.y(), world.z(), 1.0f));
}

// Layer values work in steps of a fiftieth: 1 gives 0.035, and 1.02 doubles it to 0.07.
float RadarSymbolLayerFactor(float layerValue) { return ((layerValue - 1.0f) * 50.0f + 1.0f) * 0.035f; }

// The position is not pulled back here, so a symbol beyond distance 1 is placed outside the edge,
// while its stalk and silhouette stop on it.
oVector4 RadarSymbolPoint(const RadarEffectConstants& c, const oVector4& p, const oVector4& vertex, float layerValue) {
  const float s = c.sizeScale, rs = c.radarRadius * s;
  const float k = RadarSymbolLayerFactor(layerValue);
  const float height = std::fabs(p.y());
  // The shape is flat up to kFlatSymbol and has its full height about 0.01 above it; a height of
  // 0.00501 gives half.
  const float rise = Clamp01((height - radar_effects::kFlatSymbol) * 100.0f);
  const float x = p.x() * rs + vertex.x() * s * k * c.cubeScale.x();
  const float z = p.z() * rs + vertex.z() * s * k * c.cubeScale.z();
  // The sign covers both the position's height and the shape's, which mirrors the symbol below the
  // plane. At exactly zero it flattens the whole symbol onto the plane.
  const float y = Sign(p.y()) * (height * c.stalkScale.y() * s + vertex.y() * s * k * c.cubeScale.y() * rise);
  return oVector4(x, y, z, 1.0f);
}

oVector4 RadarStalkPoint(const RadarEffectConstants& c, const oVector4& p, float side, float height,
                         const oVector4& stalkScale) {
  const oVector4 q = PullBack(p);
  const float s = c.sizeScale, rs = c.radarRadius * s;
  // Height 0 is the foot on the plane and height 1 the top. The top meets the point from
  // RadarSpacePoint as long as the passed scale's y equals c.stalkScale.y.
  return oVector4(q.x() * rs + side * s * stalkScale.x(), q.y() * height * s * stalkScale.y(), q.z() * rs, 1.0f);
}

oVector4 RadarSilhouettePoint(const RadarEffectConstants& c, const oVector4& p, float x, float z) {
  const oVector4 at = RadarSpacePoint(c, p, true);
  const float s = c.sizeScale;
  // Takes x and z from the placed position but drops its height, so the silhouette marks the spot
  // under or over the contact.
  return oVector4(at.x() + x * s * c.radiusScale.x(), 0.0f, at.z() + z * s * c.radiusScale.z(), 1.0f);
}

oVector4 RadarPlayerPoint(const RadarEffectConstants& c, float x, float z, float layerValue, float firstStep,
                          float displayRange) {
  // A first step of 500 at range 1000 gives 0.75. Larger ranges shrink the mark towards a quarter
  // of its size, and a range equal to the first step already reaches the clamp at 1.
  const float ratio = firstStep / displayRange + 0.25f;
  // A range of zero makes the mark full size.
  const float k = std::isfinite(ratio) ? Clamp01(ratio) : 1.0f;
  const float s = c.sizeScale;
  return oVector4(x * s * k * c.playerScale.x() * layerValue, 0.0f, z * s * k * c.playerScale.z() * layerValue, 1.0f);
}

float RadarRangeIndicatorAngle(float displayRange, float firstStep, float lastStep) {
  const float span = lastStep - firstStep;
  // The ratio is not clamped, so a display range outside the table's steps moves the indicator
  // past the end of its arc. Halfway through the table the angle is 4.35 + 0.3525 = 4.7025.
  const float r = span != 0.0f ? (displayRange - firstStep) / span : 0.0f;
  return radar_effects::kRangeArcStart + radar_effects::kRangeArcSpan * r;
}

oVector4 RadarRangeIndicatorPoint(const RadarEffectConstants& c, const oVector4& vertex, float displayRange,
                                  float firstStep, float lastStep, float recordScale) {
  const float s = c.sizeScale;
  const float across = vertex.x() * s * 0.02625f;
  // Adding the across offset to the angle bends the indicator along the arc; the small straight
  // offset in x below comes on top of it.
  const float angle = RadarRangeIndicatorAngle(displayRange, firstStep, lastStep) + across;
  const oVector4& scale = c.rangeIndicatorScale;
  const float x = across * scale.x() * recordScale + std::cos(angle) * s * 0.8f;
  // The 0.26 is not multiplied by the size scale, so the downward shift stays the same when the
  // radar is resized.
  const float y = (vertex.y() * s * 0.625f - 0.26f) * scale.y() * recordScale;
  const float z =
      std::sin(angle) * s * 0.8f + s * c.radarRadius * 0.0375f + vertex.z() * s * scale.z() * 0.5f * recordScale;
  return oVector4(x, y, z, 1.0f);
}

oVector4 RadarBracketPoint(const RadarEffectConstants& c, const oVector4& p, float x, float y, float lift) {
  const float s = c.sizeScale, rs = c.radarRadius * s;
  const float bx = x * s * c.bracketOverlayScale.x();
  const float by = y * s * c.bracketOverlayScale.y() * lift;
  // Turns the corner clockwise by about 45 degrees, so corner (1, 1) ends up almost straight to
  // the right. Lift is applied before the turn and therefore stretches the bracket along a
  // diagonal.
  const float tx = 0.707388f * bx + 0.706825f * by;
  const float ty = 0.707388f * by - 0.706825f * bx;
  // Moves the bracket away from the plane on the contact's own side. The shift grows up to a
  // height of 0.01 and then stays at 0.2 times the y scale, or 0.009 for 0.045; at height zero
  // there is none.
  const float raise = Sign(p.y()) * std::min(std::fabs(p.y()), 0.01f) * 20.0f * c.bracketOverlayScale.y();
  return oVector4(p.x() * rs + tx, p.y() * c.stalkScale.y() * s + ty + raise, p.z() * rs, 1.0f);
}

oVector4 RadarOverlayPoint(const RadarEffectConstants& c, const oVector4& p, float x, float y, float overlayScale,
                           float time, float spin, float angle) {
  const oVector4 at = RadarSpacePoint(c, p, true);
  const float s = c.sizeScale;
  const float ox = x * s * c.overlayScale.x() * overlayScale;
  const float oy = y * s * c.overlayScale.y() * overlayScale;
  // The turn is in radians: time 2 with spin 0.1 adds 2 to the start angle, and a spin of zero
  // holds the overlay still.
  const float turn = time * spin * 10.0f + angle;
  const float cs = std::cos(turn), sn = std::sin(turn);
  // The rotation is in local x and y and leaves z alone, so the overlay stands upright on the
  // plane instead of lying in it.
  return oVector4(at.x() + ox * cs - oy * sn, at.y() + ox * sn + oy * cs, at.z(), 1.0f);
}

RadarPlaneCorner RadarPlanePoint(const RadarEffectConstants& c, float x, float z, float planeIndex,
                                 const oVector4& planeVector0, const oVector4& planeVector1, float parameter1) {
  // The cap at 4.5 holds the phase at 0.9. Without it a parameter of 5 would wrap to phase 0 and
  // start the shake and fade again.
  const float a = Frac(std::min(parameter1, 4.5f) * 0.2f);
  float dx = 0.0f, dy = 0.0f;
  RadarPlaneCorner corner;
  if (a < 0.0005994f) {
    corner.fade = 1.0f;
  } else if (a < 0.0119988f) {
    dx = planeVector0.x();
    dy = planeVector0.y();
    // Runs from 1 down to 0.5 as the parameter goes from about 0.003 to 0.06, so the fade joins
    // the next branch without a jump.
    corner.fade = 1.0f - 8.77239f * (5.0f * a - 0.002997f);
  } else {
    dx = planeVector0.x() + 0.25f * planeVector1.x();
    dy = planeVector0.y() + 0.25f * planeVector1.y();
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two zero vectors, or two that cancel out, have no direction; the shake then stays zero
    // instead of becoming NaN.
    if (length > 0.0f) {
      dx /= length;
      dy /= length;
    }
    // Holds 0.5 until the parameter reaches about 0.21, then falls to 0 at about 0.3; 0.255 gives
    // 0.25.
    corner.fade = a < 0.0419994f ? 0.5f : 0.5f - 0.5f * std::min((5.0f * a - 0.209997f) * 11.1111f, 1.0f);
  }
  // Index 0 makes both the shake and the lift zero, so the first plane stays still and the second
  // lies 0.001 above it.
  const float shake = planeIndex * 0.05f;
  const float s = c.sizeScale;
  corner.local = oVector4(x * s + dx * shake, planeIndex * 0.001f + dy * shake, z * s, 1.0f);
  return corner;
}

oVector4 RadarSpherePoint(const RadarEffectConstants& c, const oVector4& p, const oVector4& vertex, float radius) {
  const oVector4 at = RadarSpacePoint(c, p, false);
  // One factor for all three axes keeps the sphere round, although its centre's height follows the
  // stalk scale. Radius 0.2 at size 0.5 and radar radius 0.645 gives 0.0645.
  const float k = c.sizeScale * radius * c.radarRadius;
  return oVector4(vertex.x() * k + at.x(), vertex.y() * k + at.y(), vertex.z() * k + at.z(), 1.0f);
}

RadarPixel RadarSymbolPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float f, float w) {
  const float a = Clamp01(colour.w() * 0.25f + 0.1f * h);
  // The value w acts on the colour but not on alpha, so -1 yields a negative colour at normal
  // coverage. The fade f scales both.
  return Pixel(c, colour, c.luminance * 0.5f * f * w, a * f);
}

namespace {
// The stalk's across profile: 1 on its axis, 0 from 1/15 off it.
float StalkProfile(float u) { return 1.0f - std::min(std::fabs(u - 0.5f) * 15.0f, 1.0f); }
}  // namespace

RadarPixel RadarStalkPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u) {
  const float q = StalkProfile(u);
  const float a = colour.w();
  // The ring adds alpha just where the profile is at least 1/15, which keeps it off the stalk's
  // outer fringe. The colour's w counts again outside the clamp: on the axis with h 1 and w 0.5
  // the result is (0.15 + 0.1375) * 0.5 = 0.14375.
  const float alpha = Clamp01(q * 0.15f + (q >= 1.0f / 15.0f ? 0.275f * h * a : 0.0f)) * a;
  return Pixel(c, colour, c.luminance * 3.0f, alpha);
}

RadarPixel RadarThinStalkPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u, float v,
                               float py) {
  const float q = StalkProfile(u);
  const float alpha = q * 0.15f + (q >= 1.0f / 15.0f ? 0.275f * h : 0.0f);
  // Multiplying by the height keeps dashes the same length on short and tall stalks: height 1
  // holds 13 periods, height 0.5 holds 6.5. The upper half of a period is lit and the lower half
  // turns the colour black, with alpha unchanged. The colour's w slides the pattern, in opposite
  // directions above and below the plane.
  const float dash = std::floor(2.0f * Frac(13.0f * py * v - Sign(py) * 0.4f * colour.w()));
  return Pixel(c, colour, c.luminance * 3.0f * dash, alpha);
}

RadarPixel RadarSilhouettePixel(const RadarEffectConstants& c, const oVector4& colour, float h, float f, float u,
                                float v) {
  const float e = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
  const float inside = e <= 0.5f ? 1.0f : 0.0f;
  // Brightness peaks at 7.2 in the centre and levels off at 1.2 from a distance of 0.15.
  const float glow = std::max(0.15f - e, 0.0f) * 40.0f + 1.2f;
  // The disc mask covers the colour and the base alpha but not the ring's term, so corners outside
  // the disc are black yet still gain alpha as the ring passes.
  return Pixel(c, colour, c.luminance * glow * inside * f, (0.275f * h + 0.05f * inside) * f * colour.w());
}

RadarPixel RadarPlayerPixel(const RadarEffectConstants& c, const oVector4& colour, float h) {
  // The colour's w is not used; alpha runs from 0.15 without the ring to 0.4 at its peak.
  return Pixel(c, colour, c.luminance * 3.0f, 0.15f + 0.25f * h);
}

RadarPixel RadarRangeIndicatorPixel(const RadarEffectConstants& c) {
  return Pixel(c, oVector4(0.78f, 0.43f, 0.0f, 1.0f), c.luminance, 1.0f);
}

float RadarBracketMask(float u, float v) {
  // Leaves the lower-left and upper-right quadrants: (0.05, 0.2) can be part of a bracket, (0.05,
  // 0.8) cannot.
  if ((u < 0.5f) != (v < 0.5f)) return 0.0f;
  const auto inBand = [](float x) { return x >= 0.45f && x <= 0.55f; };
  const bool nearSide = std::min(u, 1.0f - u) <= 0.075f;  // the left or right edge, along v
  const bool nearEnd = std::min(v, 1.0f - v) <= 0.075f;   // the bottom or top edge, along u
  // The band test runs along the edge in question, so each arm stops short of the middle: (0.05,
  // 0.47) is empty although it touches the left edge.
  return (nearSide && !inBand(v)) || (nearEnd && !inBand(u)) ? 1.0f : 0.0f;
}

RadarPixel RadarBracketPixel(const RadarEffectConstants& c, const oVector4& colour, float h, float u, float v) {
  const float mask = RadarBracketMask(u, v);
  return Pixel(c, colour, c.luminance * 3.0f, std::min(mask + (mask >= 0.01f ? 0.275f * h : 0.0f), 1.0f));
}

namespace {
float OverlayAlpha(float alphaSample, float h) {
  // The threshold keeps the ring from showing on the transparent parts of the overlay's texture.
  return Clamp01(alphaSample + (alphaSample >= 0.01f ? 0.275f * h : 0.0f));
}
}  // namespace

RadarPixel RadarAsteroidOverlayPixel(const RadarEffectConstants& c, const oVector4& diffuse, float alphaSample, float h,
                                     float n, float displayRange, float overlayScale) {
  // Range 650 gives 1.025. The edge stays between 0.9 and 1.15, so the divisor in the next step is
  // at least about 0.1.
  const float edge = 1.15f - 0.25f * Clamp01((displayRange - 500.0f) / 300.0f);
  // Full up to the edge and gone at 1.25: with the edge at 0.9, n = 1.075 gives 0.5.
  const float fadeOut = Clamp01(1.0f - (n - edge) / (1.25f - edge));
  // The gain is 4 near the centre and drops to 1 further out; for an x scale of 0.075 and overlay
  // scale 1 it gets there at n of about 0.78.
  const float inner = 4.0f - 3.0f * Clamp01(n * 1.33333f - 0.5f * c.overlayScale.x() * overlayScale);
  return Pixel(c, diffuse, 3.0f * fadeOut * c.luminance * inner, OverlayAlpha(alphaSample, h));
}

RadarPixel RadarSupercruiseOverlayPixel(const RadarEffectConstants& c, const oVector4& diffuse, float alphaSample,
                                        float h, const oVector4& colour) {
  // The matrix has to act on the tint before the squaring below, which is why this function does
  // not go through Pixel.
  const oVector4 tint = RadarColourTransform(c.colourMatrix, colour);
  const float gain = diffuse.x() + diffuse.y() + diffuse.z() > 1.2f ? 40.0f : 8.0f;
  float out[3];
  for (int i = 0; i < 3; ++i) {
    const float base = (diffuse.Lane(i) + 0.1f) * tint.Lane(i) * 2.0f;
    // A diffuse of 0.9 in all channels with tint 1 gives 2 * 2 * 40 * 0.25 = 40, while 0.15 gives
    // 0.5 * 0.5 * 8 * 0.25 = 0.5.
    out[i] = base * base * gain * 0.25f;
  }
  RadarPixel pixel;
  pixel.colour = oVector4(out[0], out[1], out[2], 0.0f);
  pixel.alpha = OverlayAlpha(alphaSample, h);
  return pixel;
}

RadarPixel RadarSpherePixel(const RadarEffectConstants& c, const oVector4& fragment, const oVector4& centre,
                            const oVector4& p, const oVector4& lines, const oVector4& colour) {
  RadarPixel pixel;
  pixel.colour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  pixel.alpha = colour.w() * 0.25f;
  const float s = c.sizeScale, rs = c.radarRadius * s;
  // Beyond the disc the pixel is black but keeps the alpha set above, a quarter of the colour's w.
  if (std::sqrt(fragment.x() * fragment.x() + fragment.z() * fragment.z()) > rs) return pixel;
  const auto unit = [](float x, float y, float z, float out[3]) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero-length vector becomes zero instead of NaN, which happens for a sphere at the radar's
    // centre; its rim light is then 0.
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    out[0] = x * k;
    out[1] = y * k;
    out[2] = z * k;
  };
  float n[3], l[3];
  unit(centre.x() - fragment.x(), centre.y() - fragment.y(), centre.z() - fragment.z(), n);
  unit(p.x() * rs, p.y(), p.z() * rs, l);
  // Lights up where the two directions nearly agree: a dot product of 0.75 or less gives 0, 0.875
  // gives 0.5 and 1 gives 1.
  const float rim = std::max(Clamp01(n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) - 0.75f, 0.0f) * 4.0f;
  // The lines vanish at 0.08 times the size scale from the plane; at size 0.5 a height of 0.02
  // leaves half.
  const float fade = s != 0.0f ? std::max(1.0f - std::fabs(fragment.y() / s) * 12.5f, 0.0f) : 0.0f;
  const oVector4 tint = RadarColourTransform(c.colourMatrix, colour);
  float out[3];
  for (int i = 0; i < 3; ++i) out[i] = lines.Lane(i) * (tint.Lane(i) * 0.4f + 0.48f) * 4.0f * rim * fade;
  pixel.colour = oVector4(out[0], out[1], out[2], 0.0f);
  return pixel;
}

namespace {

// The large factor turns rounding differences in the sine into different fractions, so changing
// the precision or the order of operations changes the glitch pattern.
float GlitchHash(float x, float y) { return Frac(std::sin(12.9898f * x + 78.233f * y) * 43758.5f); }

// One axis of a tile's step: from its hash g (g2 the other hash after the
// smaller of the two became 0) against the threshold.
float GlitchStep(float g, float kept, float threshold) {
  // With threshold 0.75, a kept hash of 0.9 gives 0.6 - 0.5 = 0.1 and steps +1, and 0.8 gives -0.3
  // and steps -1. A hash past the threshold whose kept value was cleared gives -0.5, also -1.
  const float e = g >= threshold ? Clamp01(kept - threshold) / (1.0f - threshold) - 0.5f : 0.0f;
  if (e > 0.005f) return std::ceil(2.0f * e);
  if (e < -0.005f) return std::floor(2.0f * e);
  return 2.0f * e;
}

// The step (sx, sy) of tile (i, j). A tile on the first row or column
// divides by zero: its hash is not a number and it does not move on that
// axis, as the effect's comparisons fail there too.
void GlitchTileStep(float i, float j, float n, float threshold, float* sx, float* sy) {
  const float g1 = GlitchHash(n / i, n / j);
  const float g2 = GlitchHash(n / (i + 5.0f), n / (j + 5.0f));
  float kept1 = g1, kept2 = g2;
  // A NaN first hash makes this comparison false, so the second one is cleared; such a tile can
  // still step by -1 on the other axis.
  if (g1 <= g2) {
    kept1 = 0.0f;
  } else {
    kept2 = 0.0f;
  }
  *sx = GlitchStep(g1, kept1, threshold);
  *sy = GlitchStep(g2, kept2, threshold);
}

}  // namespace

RadarPlaneGlitch RadarPlaneGlitchAt(float u, float v, float planeVector0X, float threshold) {
  // The vector's x seeds the pattern: the same value repeats the same glitch, and a change of
  // about 0.00001 is enough for a new one.
  const float n = std::floor(100000.0f * planeVector0X);
  const float i = std::floor(10.0f * u), j = std::floor(10.0f * v);
  float sx = 0.0f, sy = 0.0f;
  GlitchTileStep(i, j, n, threshold, &sx, &sy);
  RadarPlaneGlitch glitch;
  glitch.du = 0.1f * sx;
  glitch.dv = 0.1f * sy;
  // Tiles with a step near zero count as still here; a whole step gives 0.1 and skips the
  // neighbour test.
  if (std::fabs(glitch.du) < 0.1f && std::fabs(glitch.dv) < 0.1f) {
    struct Neighbour {
      float di, dj;
      bool (*into)(float, float);
    } const neighbours[] = {
        {0.0f, 1.0f, [](float x, float y) { return y < -0.9f && std::fabs(x) < 0.1f; }},
        {-1.0f, 0.0f, [](float x, float y) { return x > 0.9f && std::fabs(y) < 0.1f; }},
        {1.0f, 0.0f, [](float x, float y) { return x < -0.9f && std::fabs(y) < 0.1f; }},
        {0.0f, -1.0f, [](float x, float y) { return y > 0.9f && std::fabs(x) < 0.1f; }},
    };
    // Recomputes the four side neighbours' steps with the same seed and threshold, so pixels of
    // different tiles agree on who moved. Diagonal moves do not count as moving in.
    for (const Neighbour& other : neighbours) {
      float ox = 0.0f, oy = 0.0f;
      GlitchTileStep(i + other.di, j + other.dj, n, threshold, &ox, &oy);
      if (other.into(ox, oy)) glitch.clearAlpha = true;
    }
  }
  return glitch;
}

RadarPixel RadarPlanePixel(const RadarEffectConstants& c, const RadarPlaneValues& values, float u, float v,
                           const oVector4& diffuse, const oVector4& alphaSample, float time, float planeIndex,
                           float fade, bool alphaCleared) {
  const float R = c.radarRadius, s = c.sizeScale;
  const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
  float colour[3] = {0.0f, 0.0f, 0.0f};
  if (alphaSample.x() > 0.01f) {
    for (int i = 0; i < 3; ++i) colour[i] = diffuse.Lane(i) * c.luminance;
  }
  float alpha = alphaCleared ? 0.0f : Clamp01((alphaSample.x() + alphaSample.y() + alphaSample.z()) / 3.0f);

  // Jamming: a blue-green tint inside the ECM disc.
  const float ecmEdge = R * values.ecmRange * 0.5f;
  const bool inEcm = d <= ecmEdge;
  if (inEcm && values.ecmAlpha > 0.01f) {
    // Within 0.01 of the disc's edge the tint rises from 0 to full strength over 0.005; further in
    // it settles at 0.0035 * 200 = 0.7, which leaves a brighter rim.
    const float x = ecmEdge - d <= 0.01f ? ecmEdge - d : 0.0035f;
    const float strength = std::min(Clamp01(x * 200.0f) * values.ecmAlpha * 0.6f * (2.0f * d <= R ? 1.0f : 0.0f), 1.0f);
    colour[1] += 17.5f * strength;
    colour[2] += 40.0f * strength;
    alpha = std::max(alpha, 0.35f * strength);
  }

  // The pulse ring, stepped in rings of 1000.
  const float P = RadarPulsePosition(time, c.pulseSpeed, c.pulseCycle);
  // The same curve as in RadarRingIntensity; changing one alone would separate the plane's ring
  // from the ring on the contacts.
  const float D = 1000.0f + 500.0f * std::pow(10.0f, 6.56f * d - 1.0f);
  const float X = std::floor((D - 1250.0f) * 0.001f) * 1000.0f + 4250.0f;
  // Drops by a fifth for each full 1000 units between pulse and ring, starting from 0.5. Jamming
  // then weakens it inside the ECM disc.
  float pulse = std::max(1.0f - 0.2f * std::floor(std::fabs(P - X) * 0.001f), 0.0f) * 0.5f;
  if (inEcm) pulse *= 1.0f - values.ecmAlpha;
  if (2.0f * d < R) {
    // The floor of 0.25 keeps the plane visible between pulses. The jamming tint was added before
    // this point, so it is scaled along with the rest.
    const float k = std::max(pulse, 0.25f);
    const float tint[3] = {6.15f, 4.19f, 1.68f};
    for (int i = 0; i < 3; ++i) colour[i] *= k * tint[i];
    alpha *= k;
  }

  // The first sphere's mark on the plane.
  const float sx = u - 0.5f - values.sphereLocation.x() * R * s;
  const float sy = -values.sphereLocation.y() * s;
  const float sz = 0.5f - v - values.sphereLocation.z() * R * s;
  // The height term makes this the cut of the sphere through the plane: at size 0.5 and radar
  // radius 0.645, a sphere of radius 0.2 has a reach of 0.0645, and a height of 0.03 narrows the
  // mark to about 0.057. A sphere too high or too low leaves none.
  if (std::sqrt(sx * sx + sy * sy + sz * sz) < values.sphereRadius * R * 0.5f) {
    for (int i = 0; i < 3; ++i) colour[i] = values.sphereColour.Lane(i) * 100.1f;
    alpha = std::min(alpha + 0.003f, 1.0f);
  }

  // Comes after the sphere's mark, so on the second plane the mark keeps just its red as well. As
  // the fade falls from 1 to 0, the second plane disappears while the first one regains its red.
  if (planeIndex > 0.9f) {
    colour[0] *= 2.5f;
    colour[1] = 0.0f;
    colour[2] = 0.0f;
    alpha *= fade;
  } else if (planeIndex < 0.1f) {
    colour[0] *= 1.0f - fade;
  }
  RadarPixel pixel;
  // The matrix is applied last, to the finished colour, so it also shifts the jamming tint, the
  // ring and the mark.
  pixel.colour = RadarColourTransform(c.colourMatrix, oVector4(colour[0], colour[1], colour[2], 0.0f));
  pixel.alpha = alpha;
  return pixel;
}
